import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import QlrSelect from '../../src/components/globals/QlrSelect.vue'
import { mountWidget } from './helpers.js'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
})

function mountSelect(props = {}) {
  wrapper = mountWidget(QlrSelect, {
    props: { 'onUpdate:modelValue': (value) => wrapper.setProps({ modelValue: value }), ...props },
  })
  return wrapper
}
const box = () => wrapper.find('.dropdown')
const boxText = () => wrapper.find('.dropdown-text').text()
const options = () => wrapper.findAll('.dropdown-option').map((item) => item.text())
const hint = () => wrapper.find('.error-hint')
const clickOutside = async () => {
  document.body.click()
  await nextTick()
}

describe('QlrSelect box text', () => {
  it.each([
    ['no options', { options: [] }, '-- No options available --', true],
    ['no options, initial text', { options: [], initialText: 'Select interface' }, '-- No options available --', true],
    ['nothing chosen', { options: ['a', 'b'] }, 'Please select...', true],
    ['nothing chosen, initial text', { options: ['a'], initialText: 'Select interface' }, 'Select interface', true],
    ['value not among options', { options: ['a'], modelValue: 'z' }, 'Please select...', true],
    ['plain values', { options: ['10', '25'], modelValue: '25' }, '25', false],
    ['pairs as objects', { options: [{ value: 'eth0', label: 'Onboard' }], modelValue: 'eth0' }, 'Onboard', false],
    ['pairs as arrays', { options: [['eth0', 'Onboard']], modelValue: 'eth0' }, 'Onboard', false],
    ['value equal to a label only', { options: [{ value: 'eth0', label: 'x' }], modelValue: 'x' }, 'Please select...', true],
  ])('%s', (_, props, text, grey) => {
    mountSelect(props)
    expect(boxText()).toBe(text)
    expect(wrapper.find('.dropdown-text').classes('placeholder')).toBe(grey)
  })

  it('without options looks disabled and does not open', async () => {
    mountSelect({ options: [] })
    expect(box().classes()).toContain('dropdown-disabled')
    await box().trigger('click')
    expect(wrapper.find('.dropdown-list').exists()).toBe(false)
  })
})

describe('QlrSelect list', () => {
  const five = ['eth0', 'eth1', 'wlan0', 'enp3s0', 'docker0']

  it('opens, marks the chosen option, chooses and closes; the chevron follows', async () => {
    mountSelect({ options: [{ value: 'a', label: 'Alpha' }, { value: 'b', label: 'Beta' }], modelValue: 'b' })
    expect(wrapper.find('[aria-label="icon chevron"]').attributes('style')).toContain('rotate(90deg)')
    await box().trigger('click')
    expect(wrapper.find('[aria-label="icon chevron"]').attributes('style')).toContain('rotate(270deg)')
    expect(wrapper.find('.dropdown-option.selected').text()).toBe('Beta')
    await wrapper.findAll('.dropdown-option')[0].trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([['a']])
    expect(wrapper.find('.dropdown-list').exists()).toBe(false)
    expect(boxText()).toBe('Alpha')
  })

  it.each([
    [['a', 'b', 'c', 'd'], '', false],
    [five, '', true],
    [five, 'eth', true], // two left, but the text is not empty
    [five, 'nothing', true],
  ])('search field for %j with text %j: %s', async (list, text, shown) => {
    mountSelect({ options: list })
    await box().trigger('click')
    if (text) await wrapper.find('.dropdown-search').setValue(text)
    expect(wrapper.find('.dropdown-search').exists()).toBe(shown)
  })

  it('narrows by label in lower case and keeps the search text between openings', async () => {
    mountSelect({ options: five.map((name) => ({ value: name, label: name.toUpperCase() })) })
    await box().trigger('click')
    await wrapper.find('.dropdown-search').setValue('Eth')
    expect(options()).toEqual(['ETH0', 'ETH1'])
    await box().trigger('click')
    await box().trigger('click')
    expect(wrapper.find('.dropdown-search').element.value).toBe('Eth')
    expect(options()).toEqual(['ETH0', 'ETH1'])
  })

  it('a click outside closes the list, a click inside does not', async () => {
    mountSelect({ options: five })
    await box().trigger('click')
    wrapper.find('.dropdown-list').element.click()
    await nextTick()
    expect(wrapper.find('.dropdown-list').exists()).toBe(true)
    await clickOutside()
    expect(wrapper.find('.dropdown-list').exists()).toBe(false)
  })
})

describe('QlrSelect error hint', () => {
  it('appears when a message arrives and follows pointer, focus and outside clicks', async () => {
    mountSelect({ options: ['eth0'] })
    expect(hint().exists()).toBe(false)
    await wrapper.setProps({ errorMessage: 'Please select an interface first to start the scan' })
    expect(box().classes()).toContain('dropdown-error')
    const steps = [
      [null, true],
      [() => box().trigger('mouseleave'), false],
      [() => box().trigger('mouseenter'), true],
      [clickOutside, false],
      [() => box().trigger('focus'), true],
      [() => box().trigger('blur'), false],
      [() => box().trigger('mouseenter'), true],
      [() => box().trigger('click'), false], // open list hides it
      [() => box().trigger('click'), true], // closed again, still switched on
    ]
    for (const [index, [step, shown]] of steps.entries()) {
      if (step) await step()
      expect(hint().exists(), `step ${index}`).toBe(shown)
    }
    expect(hint().text()).toBe('Please select an interface first to start the scan')
    await wrapper.setProps({ errorMessage: '' })
    expect(hint().exists()).toBe(false)
    expect(box().classes()).not.toContain('dropdown-error')
  })

  it('a click outside hides the hint first and leaves an open list for the next click', async () => {
    mountSelect({ options: ['eth0'], errorMessage: 'Missing' })
    expect(hint().exists()).toBe(true)
    await clickOutside()
    expect(hint().exists()).toBe(false)
    await box().trigger('click')
    await clickOutside()
    expect(wrapper.find('.dropdown-list').exists()).toBe(false)
  })

  it('adds its page-wide click watcher on creation and removes it when discarded', () => {
    const add = vi.spyOn(document, 'addEventListener')
    const remove = vi.spyOn(document, 'removeEventListener')
    mountSelect({ options: ['a'] })
    const added = add.mock.calls.filter(([type]) => type === 'click')
    expect(added).toHaveLength(1)
    wrapper.unmount()
    wrapper = undefined
    expect(remove.mock.calls.filter(([type]) => type === 'click').map(([, fn]) => fn)).toEqual([added[0][1]])
    add.mockRestore()
    remove.mockRestore()
  })
})

describe('QlrSelect width', () => {
  it.each([
    [undefined, 'wide'],
    ['wide', 'wide'],
    ['narrow', 'narrow'],
  ])('%j gives %s', (width, className) => {
    mountSelect({ options: ['a'], width })
    expect(wrapper.find('.qlr-select').classes()).toContain(className)
  })
})
