import { afterEach, describe, expect, it } from 'vitest'
import { nextTick } from 'vue'
import ExportMenu from '../../src/components/ExportMenu.vue'
import { mountWidget } from './helpers.js'

let wrapper
afterEach(() => wrapper?.unmount())

const trigger = () => wrapper.get('button[aria-label="Export device list"]')
const items = () => wrapper.findAll('[role="menuitem"]')

describe('ExportMenu', () => {
  it('offers CSV and JSON, emits the chosen format once and closes', async () => {
    wrapper = mountWidget(ExportMenu)
    expect(trigger().attributes('title')).toBe('Export device list')
    expect(trigger().attributes('aria-haspopup')).toBe('menu')
    await trigger().trigger('click')
    expect(items().map((item) => item.text())).toEqual(['CSV', 'JSON'])
    expect(document.activeElement).toBe(items()[0].element)
    await items()[1].trigger('click')
    expect(wrapper.emitted('export')).toEqual([['json']])
    expect(items()).toHaveLength(0)
    expect(document.activeElement).toBe(trigger().element)
  })

  it('closes when it becomes disabled and when the page is clicked elsewhere', async () => {
    wrapper = mountWidget(ExportMenu)
    await trigger().trigger('click')
    await wrapper.setProps({ disabled: true })
    expect(items()).toHaveLength(0)
    expect(trigger().attributes('disabled')).toBeDefined()

    await wrapper.setProps({ disabled: false })
    await trigger().trigger('click')
    document.body.click()
    await nextTick()
    expect(items()).toHaveLength(0)
    expect(wrapper.emitted('export')).toBeUndefined()
  })
})
