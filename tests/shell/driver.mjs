// A WebDriver session on the automation build of the application, through the driver that the
// test runner started ($QLR_DRIVER_URL, $QLR_AUTOMATION_BINARY).
import { Builder, WebElement } from 'selenium-webdriver'

import { waitFor, windowTitled } from './x11.mjs'

export { By, Key } from 'selenium-webdriver'

// A click sent the moment a reply has changed the page can be lost in the window: every click
// first waits until the page has drawn its last change (two animation frames, at most 200 ms),
// as a person sees the page before pressing.
const drawnScript = `const done = arguments[arguments.length - 1]
  requestAnimationFrame(() => requestAnimationFrame(() => done()))
  setTimeout(done, 200)`
const click = WebElement.prototype.click
WebElement.prototype.click = async function clickWhenDrawn() {
  await this.getDriver().executeAsyncScript(drawnScript)
  return click.call(this)
}

export const windowTitle = 'Quillora PROFINET Configurator'

// Starts the application and waits for its page to mount and its window to be managed.
export async function openApplication() {
  const driver = await new Builder()
    .usingServer(process.env.QLR_DRIVER_URL)
    .withCapabilities({
      browserName: 'quillora-profinet-configurator',
      'webkitgtk:browserOptions': { binary: process.env.QLR_AUTOMATION_BINARY, args: [] },
    })
    .build()
  await waitFor('the page to mount', () =>
    driver.executeScript(`return document.querySelector('#app')?.childElementCount > 0`),
  )
  const windowId = await waitFor('the window', () => windowTitled(windowTitle))
  return { driver, windowId }
}
