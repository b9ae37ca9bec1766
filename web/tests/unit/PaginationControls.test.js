import { afterEach, describe, expect, it } from 'vitest'
import PaginationControls from '../../src/components/PaginationControls.vue'
import { mountWidget } from './helpers.js'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
})

const mountControls = (props) =>
  (wrapper = mountWidget(PaginationControls, {
    props: { currentPage: 1, itemsPerPage: 10, totalDevices: 30, itemsPerPageOptions: ['10', '25', '50'], ...props },
  }))
const pages = () => (wrapper.emitted('change-page') ?? []).map(([page]) => page)

describe('page field', () => {
  it.each([
    ['2', [2], '2'],
    ['3', [3], '3'],
    ['99', [3], '3'],
    ['007', [3], '3'],
    ['0', [], '0'],
    ['', [], ''],
    ['2a', [], '2a'],
    ['-1', [], '-1'],
    ['1.5', [], '1.5'],
    [' 2', [], ' 2'],
  ])('typing %j on page 1 of 3', async (typed, emitted, shown) => {
    mountControls()
    await wrapper.find('.page-input').setValue(typed)
    expect(pages()).toEqual(emitted)
    expect(wrapper.find('.page-input').element.value).toBe(shown)
  })

  it('shows the page set from outside, replacing ignored text', async () => {
    mountControls({ currentPage: 3 })
    await wrapper.find('.page-input').setValue('x')
    await wrapper.setProps({ currentPage: 1 })
    expect(wrapper.find('.page-input').element.value).toBe('1')
  })
})

describe('paging buttons', () => {
  const enabled = () =>
    ['.first-page', '.previous-page', '.next-page', '.last-page'].map(
      (selector) => wrapper.find(selector).element.disabled === false,
    )

  it.each([
    ['empty list', { totalDevices: 0 }, [false, false, false, false], 'Showing 1-10 of 0 devices', ' of 1'],
    ['first of three', { currentPage: 1 }, [false, false, true, true], 'Showing 1-10 of 30 devices', ' of 3'],
    ['middle', { currentPage: 2 }, [true, true, true, true], 'Showing 11-20 of 30 devices', ' of 3'],
    ['last', { currentPage: 3 }, [true, true, false, false], 'Showing 21-30 of 30 devices', ' of 3'],
    ['past the end', { currentPage: 3, itemsPerPage: 25 }, [true, true, true, false], 'Showing 51-75 of 30 devices', ' of 2'],
  ])('%s', (_, props, expected, summary, total) => {
    mountControls(props)
    expect(enabled()).toEqual(expected)
    expect(wrapper.find('.page-summary').text()).toBe(summary)
    expect(wrapper.find('.page-total').element.textContent).toBe(total)
  })

  it.each([
    [2, '.first-page', [1]],
    [2, '.previous-page', [1]],
    [2, '.next-page', [3]],
    [1, '.last-page', [3]],
    [3, '.next-page', []],
  ])('on page %i, %s emits %j', async (currentPage, selector, expected) => {
    mountControls({ currentPage, itemsPerPage: 25, totalDevices: 75 })
    await wrapper.find(selector).trigger('click')
    expect(pages()).toEqual(expected)
  })

  it('next on a page past the end does nothing; previous and first lead back', async () => {
    mountControls({ currentPage: 3, itemsPerPage: 25 })
    for (const selector of ['.next-page', '.previous-page', '.first-page']) await wrapper.find(selector).trigger('click')
    expect(pages()).toEqual([2, 1])
  })

  it('choosing a page size emits it as a number', async () => {
    mountControls()
    await wrapper.find('.dropdown').trigger('click')
    await wrapper.findAll('.dropdown-option')[1].trigger('click')
    expect(wrapper.emitted('update:itemsPerPage')).toEqual([[25]])
  })
})
