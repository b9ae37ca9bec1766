import { afterEach, describe, expect, it } from 'vitest'
import { h } from 'vue'
import QlrIcon from '../../src/components/globals/QlrIcon.vue'
import QlrModal from '../../src/components/globals/QlrModal.vue'
import QlrPrompt from '../../src/components/globals/QlrPrompt.vue'
import { mountWidget } from './helpers.js'

let wrapper
afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
})

describe('QlrModal', () => {
  it('shows nothing while closed', () => {
    wrapper = mountWidget(QlrModal, { props: { open: false, title: 'T' } })
    expect(document.querySelector('.modal-overlay')).toBeNull()
  })

  it.each([
    ['small', 'container-small'],
    ['big', 'container-big'],
    [undefined, 'container-big'],
    ['medium', 'container-big'],
  ])('size %j gives the %s frame', (size, frame) => {
    wrapper = mountWidget(QlrModal, { props: { open: true, size } })
    expect(wrapper.find('.modal-container').classes()).toContain(frame)
  })

  it('default parts: title, content slot, Cancel and OK; every button emits close; type and text not shown', async () => {
    wrapper = mountWidget(QlrModal, {
      props: { open: true, title: '"aa:bb" Device configuration', type: 'device-config', text: 'hidden text' },
      slots: { content: () => h('p', { class: 'slotted' }, 'fields') },
    })
    expect(wrapper.find('.modal-title').text()).toBe('"aa:bb" Device configuration')
    expect(wrapper.find('.modal-content .slotted').text()).toBe('fields')
    expect(wrapper.find('.cancel-button').text()).toBe('Cancel')
    expect(wrapper.find('.confirm-button').text()).toBe('OK')
    expect(wrapper.text()).not.toContain('hidden text')
    expect(wrapper.text()).not.toContain('device-config')
    for (const selector of ['.close-button', '.cancel-button', '.confirm-button']) {
      await wrapper.find(selector).trigger('click')
    }
    expect(wrapper.emitted('close')).toHaveLength(3)
  })

  it('replaced buttons take the place of the defaults', () => {
    wrapper = mountWidget(QlrModal, {
      props: { open: true },
      slots: { 'confirm-button': () => h('button', { class: 'save' }, 'Save & Apply') },
    })
    expect(wrapper.find('.confirm-button').exists()).toBe(false)
    expect(wrapper.find('.save').text()).toBe('Save & Apply')
    expect(wrapper.find('.cancel-button').exists()).toBe(true)
  })
})

describe('QlrPrompt', () => {
  it.each([
    ['error', 'x-circle', 'rgb(221, 75, 57)'],
    ['success', 'success', 'rgb(73, 156, 108)'],
    ['info', 'info', 'rgb(1, 37, 98)'],
    ['', 'info', 'rgb(1, 37, 98)'],
    ['device-config', 'info', 'rgb(1, 37, 98)'],
  ])('type %j shows the %s icon', (type, icon, color) => {
    wrapper = mountWidget(QlrPrompt, { props: { open: true, type, title: 'PROFINET Scanner', text: 'x' } })
    const drawn = wrapper.find('.prompt-icon')
    expect(drawn.attributes('aria-label')).toBe(`icon ${icon}`)
    expect(drawn.element.style.color).toBe(color)
  })

  it('is a small modal with title, text as plain text, and closing buttons', async () => {
    const text = '<b>Code 03</b>  refused'
    wrapper = mountWidget(QlrPrompt, { props: { open: true, type: 'error', title: 'PROFINET Scanner', text } })
    expect(wrapper.find('.modal-container').classes()).toContain('container-small')
    expect(wrapper.find('.title').text()).toBe('PROFINET Scanner')
    expect(wrapper.find('.prompt-text').element.textContent).toBe(text)
    expect(wrapper.find('.prompt-text b').exists()).toBe(false)
    expect(wrapper.find('hr.prompt-separator').exists()).toBe(true)
    for (const selector of ['.close-button', '.cancel-button', '.confirm-button']) {
      await wrapper.find(selector).trigger('click')
    }
    expect(wrapper.emitted('close')).toHaveLength(3)
  })
})

describe('QlrIcon', () => {
  it.each([
    ['chevron-double', 'icon chevron-double', 'svg'],
    ['x-circle', 'icon x-circle', 'svg'],
    ['x', 'icon x', 'svg'],
  ])('%j draws its registered component', (icon, label, tag) => {
    wrapper = mountWidget(QlrIcon, { props: { icon, rotation: '180' } })
    expect(wrapper.element.tagName.toLowerCase()).toBe(tag)
    expect(wrapper.attributes('aria-label')).toBe(label)
    expect(wrapper.element.style.transform).toBe('rotate(180deg)')
  })

  it('falls back to an image named by its alternative text', () => {
    wrapper = mountWidget(QlrIcon, { props: { icon: 'no-such-icon' } })
    expect(wrapper.element.tagName).toBe('IMG')
    expect(wrapper.attributes('alt')).toBe('no-such-icon')
  })

  it.each([
    [{ icon: 'sort', order: 'asc' }, ['#012562', '#999999']],
    [{ icon: 'sort', order: 'desc' }, ['#999999', '#012562']],
    [{ icon: 'sort', order: 'default' }, ['#999999', '#999999']],
    [{ icon: 'sort', order: 'asc', activeColor: '#ff0000' }, ['#ff0000', '#999999']],
    [{ icon: 'filter' }, ['#999999', '#999999', '#999999']],
    [{ icon: 'filter', activeColor: '#012562' }, ['#012562', '#012562', '#012562']],
  ])('passes attributes on: %j', (attrs, fills) => {
    wrapper = mountWidget(QlrIcon, { props: { icon: attrs.icon }, attrs: { ...attrs, icon: undefined, class: 'extra' } })
    expect(wrapper.findAll('[fill]').map((node) => node.attributes('fill'))).toEqual(fills)
    expect(wrapper.classes()).toContain('extra')
  })
})
