// What a user sees and does on the application's page, for the driven end-to-end tests.
import { mkdirSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

import { By, Key } from '../shell/driver.mjs'
import { waitFor } from '../shell/x11.mjs'

const buttonPath = (label, within = '') => `${within}//button[normalize-space()="${label}"]`

export class Page {
  constructor(driver, outputDir) {
    this.driver = driver
    this.outputDir = outputDir
    mkdirSync(outputDir, { recursive: true })
  }

  find(xpath) {
    return this.driver.findElement(By.xpath(xpath))
  }

  button(label, within = '') {
    return this.find(buttonPath(label, within))
  }

  // Waits for the button with this label to be there and enabled, and gives it.
  waitForButton(label, what, timeoutMs = 20000) {
    return waitFor(what, async () => {
      const [button] = await this.driver.findElements(By.xpath(buttonPath(label)))
      return button && (await button.isEnabled()) && button
    }, timeoutMs)
  }

  async press(label, within = '') {
    await (await this.button(label, within)).click()
  }

  // The text a select's box shows (the driver reads no text that cannot be selected).
  boxText(select) {
    return this.driver.executeScript('return arguments[0].textContent', select)
  }

  // The interface select of the main screen.
  interfaceSelect() {
    return this.find(`//*[contains(@class, "interface-select")]//*[@role="combobox"]`)
  }

  // Opens the interface select's list and gives the options' labels.
  async interfaceOptions() {
    await (await this.interfaceSelect()).click()
    const options = await this.driver.findElements(
      By.xpath(`//*[contains(@class, "interface-select")]//*[@role="option"]`),
    )
    return Promise.all(options.map((option) => option.getText()))
  }

  // The body rows as the cells' exact texts (no trimming on this side).
  rows() {
    return this.driver.executeScript(
      `return Array.from(document.querySelectorAll('table tbody tr'),
         (row) => Array.from(row.querySelectorAll('.cell-text'), (cell) => cell.textContent))`,
    )
  }

  async countText() {
    return (await this.find(`//*[starts-with(normalize-space(), "Showing ") and not(*)]`)).getText()
  }

  // The page field's value and the text after it: "1 of 2".
  pagePosition() {
    return this.driver.executeScript(
      `const field = document.querySelector('input[aria-label="Page"]')
       return field.value + field.nextElementSibling.textContent`,
    )
  }

  headerButton(title) {
    return this.button(title, '//thead')
  }

  async search(text) {
    await this.retype(await this.find(`//input[@aria-label="Search devices"]`), text)
  }

  // Replaces a field's text the way a user does without modifier keys (the driver does not
  // release them): to the end, one backspace per character, then the new text.
  async retype(field, text) {
    const length = (await field.getAttribute('value')).length
    await field.sendKeys(Key.END, ...Array(length).fill(Key.BACK_SPACE), text)
  }

  // The field of the configuration dialog with this label.
  field(label) {
    return this.find(
      `//*[@role="dialog"]//label[normalize-space()="${label}" or normalize-space()="${label} *"]/following-sibling::input`,
    )
  }

  async fieldValues() {
    const values = {}
    for (const label of ['MAC Address', 'Name', 'IP Address', 'Netmask', 'Gateway', 'Family']) {
      const input = await this.field(label)
      values[label] = {
        value: await input.getAttribute('value'),
        readonly: (await input.getAttribute('readonly')) !== null,
      }
    }
    return values
  }

  async type(label, text) {
    await this.retype(await this.field(label), text)
  }

  // The open prompt: its title, text and button labels.
  async prompt() {
    return this.driver.executeScript(
      `const box = document.querySelector('[role="dialog"][aria-modal="true"]')
       if (!box || !box.querySelector('.prompt-body')) return null
       return {
         title: box.querySelector('.title').textContent,
         text: box.querySelector('.prompt-text').textContent,
         buttons: Array.from(box.querySelectorAll('.prompt-footer button'), (b) => b.textContent.trim()),
       }`,
    )
  }

  waitForPrompt(what) {
    return waitFor(what, () => this.prompt(), 20000)
  }

  // Waits until no transition or animation runs and no overlay is fading out.
  async settle() {
    await waitFor('the page to settle', () =>
      this.driver.executeScript(
        `return document.getAnimations().every((a) => a.playState !== 'running') &&
           !document.querySelector('.qlr-modal-leave-active, .qlr-modal-enter-active')`,
      ),
    )
  }

  async overlayClosed() {
    await waitFor('the overlay to close', () =>
      this.driver.executeScript(`return !document.querySelector('.modal-overlay')`),
    )
  }

  async screenshot(name) {
    await this.settle()
    // The driver's screenshot waits for the page's next rendering update, which a page at rest
    // never makes: a dot hidden under the title bar repaints on every frame until it is taken.
    await this.driver.executeScript(
      `const dot = document.createElement('div')
       dot.style.cssText = 'position: fixed; left: 0; top: 0; width: 1px; height: 1px; z-index: 0'
       document.body.append(dot)
       let frame = 0
       const repaint = () => {
         if (!dot.isConnected) return
         dot.style.background = frame++ % 2 ? '#012562' : '#012563'
         requestAnimationFrame(repaint)
       }
       requestAnimationFrame(repaint)
       window.qlrScreenshotDot = dot`,
    )
    const png = await this.driver.takeScreenshot()
    await this.driver.executeScript('window.qlrScreenshotDot.remove()')
    writeFileSync(join(this.outputDir, `${name}.png`), png, 'base64')
  }
}
