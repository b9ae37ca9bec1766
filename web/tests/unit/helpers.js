import { mount } from '@vue/test-utils'
import { registerGlobals } from '../../src/globals.js'

// Mounts with the page's global registrations, attached to the document so that
// page-wide clicks and focus behave as in the browser.
export function mountWidget(component, options = {}) {
  return mount(component, {
    attachTo: document.body,
    ...options,
    global: { plugins: [{ install: registerGlobals }], ...(options.global ?? {}) },
  })
}
