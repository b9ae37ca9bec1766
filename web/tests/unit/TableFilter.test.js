import { afterEach, describe, expect, it } from 'vitest'
import TableFilter from '../../src/components/globals/TableFilter.vue'
import { mountWidget } from './helpers.js'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
})

const devices = ['A', 'B', 'A', 'Ab', 'C', 'A'].map((family, i) => ({ mac: String(i), family }))
const mountFilter = (modelValue) =>
  (wrapper = mountWidget(TableFilter, { props: { dataIndex: 'family', values: devices, modelValue } }))
const rows = () =>
  wrapper.findAll('.checkbox-container').map((row) => ({
    value: row.find('.checkbox-label').text(),
    count: row.find('.counter').text(),
    checked: row.find('input').element.checked,
  }))
const heading = () => wrapper.find('.filter-heading').text()
const box = (value) =>
  wrapper.findAll('.checkbox-container').find((row) => row.find('.checkbox-label').text() === value).find('input')
const applied = () => wrapper.emitted('update-filters')

describe('TableFilter', () => {
  it('lists each value once in first-seen order with its count and the applied boxes checked', () => {
    mountFilter(['C', 'A'])
    expect(rows()).toEqual([
      { value: 'A', count: '(3)', checked: true },
      { value: 'B', count: '(1)', checked: false },
      { value: 'Ab', count: '(1)', checked: false },
      { value: 'C', count: '(1)', checked: true },
    ])
    expect(heading()).toBe('Filters (2)')
  })

  it.each([
    ['toggle and apply', undefined, async () => {
      await box('C').setValue(true)
      await box('A').setValue(true)
    }, 'apply', ['A', 'C'], 'Filters (2)'],
    ['uncheck all', ['A', 'B'], async () => {
      await box('A').setValue(false)
      await box('B').setValue(false)
    }, 'apply', [], 'Filters'],
    ['hidden applied value drops out', ['A', 'B'], async () => {
      await wrapper.find('.search-input').setValue('a')
    }, 'enter', ['A'], 'Filters (1)'],
    ['search resets toggled boxes', ['B'], async () => {
      await box('A').setValue(true)
      await wrapper.find('.search-input').setValue('')
      await wrapper.find('.search-input').setValue('A')
    }, 'enter', [], 'Filters'],
  ])('%s', async (_, modelValue, act, how, values, headingText) => {
    mountFilter(modelValue)
    await act()
    expect(heading()).toBe(headingText)
    if (how === 'apply') await wrapper.find('.apply-filter-button').trigger('click')
    else await wrapper.find('.search-input').trigger('keydown', { key: 'Enter' })
    expect(applied()).toEqual([['family', values]])
  })

  it('never writes its model value', async () => {
    const filter = ['A']
    mountFilter(filter)
    await box('B').setValue(true)
    await wrapper.find('.apply-filter-button').trigger('click')
    expect(filter).toEqual(['A'])
    expect(wrapper.emitted('update:modelValue')).toBeUndefined()
  })
})
