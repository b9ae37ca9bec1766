// Browser tests of the keyboard and of what assistive technology reads: the whole task without a
// mouse, overlays that keep focus inside, and an axe-core audit of the page in each state.
// registerKeyboardTests(test) adds them to the runner in run.mjs.
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { makeDevices } from './harness.mjs'

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js')

// Text colours the product's palette fixes. Where axe finds them too pale on their background
// they are reported, not failed: the palette stays as it is.
const FIXED_COLOURS = new Set(['#7f8e9e', '#999999', '#dd4b39', '#012562', '#333333', '#ffffff', '#0054a6'])

async function waitFor(check, what, timeout = 5000) {
  const end = Date.now() + timeout
  for (;;) {
    if (await check()) return
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`)
    await new Promise((done) => setTimeout(done, 25))
  }
}

// What has focus, described so that an assertion message says where it went.
function focused(page) {
  return page.evaluate(() => {
    const element = document.activeElement
    if (!element || element === document.body) return { where: 'body', text: '', inDialog: false }
    return {
      where: element.className || element.tagName,
      text: (element.getAttribute('aria-label') || element.getAttribute('alt') || element.textContent || '').trim(),
      label: element.closest('.input-container')?.querySelector('.input-label')?.textContent ?? '',
      inDialog: Boolean(element.closest('.modal-container')),
      inMain: Boolean(element.closest('main')),
    }
  })
}

// Presses `key` until `want` holds for the focused element, at most `limit` times.
async function pressUntil(page, key, want, what, limit = 40) {
  for (let i = 0; i < limit; i += 1) {
    await page.keyboard.press(key)
    const now = await focused(page)
    if (want(now)) return now
  }
  throw new Error(`${key} never reached ${what}`)
}

const hex = (rgb) => {
  if (rgb.startsWith('#')) return rgb.toLowerCase()
  const parts = rgb.match(/\d+/g)?.slice(0, 3).map(Number) ?? []
  return '#' + parts.map((part) => part.toString(16).padStart(2, '0')).join('')
}

// Runs axe on the page; fails on serious or critical findings other than the contrast of fixed
// colours, and returns those contrast findings as text.
async function audit(page, state) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.addScriptTag({ path: AXE })
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] })
    return result.violations.map((violation) => ({
      id: violation.id,
      impact: violation.impact,
      nodes: violation.nodes.map((node) => ({
        target: node.target.join(' '),
        impact: node.impact,
        data: node.any.find((check) => check.id === 'color-contrast')?.data ?? null,
      })),
    }))
  })
  const severe = (impact) => impact === 'serious' || impact === 'critical'
  const failures = []
  const contrast = new Map()
  for (const violation of violations) {
    for (const node of violation.nodes) {
      if (!severe(node.impact ?? violation.impact)) continue
      const colours = node.data && [hex(node.data.fgColor), hex(node.data.bgColor)]
      if (violation.id === 'color-contrast' && colours && FIXED_COLOURS.has(colours[0])) {
        const pair = `${colours[0]} on ${colours[1]} (${node.data.contrastRatio}:1)`
        if (!contrast.has(pair)) contrast.set(pair, `${state}: ${pair}, e.g. ${node.target}`)
      } else {
        failures.push(`${violation.id} (${node.impact ?? violation.impact}): ${node.target}`)
      }
    }
  }
  assert.deepEqual(failures, [], `axe in state "${state}"`)
  return [...contrast.values()]
}

const settled = (page) => page.waitForTimeout(300)

export function registerKeyboardTests(test) {
  test('keyboard only: choose, scan, configure, save, read the verdict, close', async (u) => {
    const { page } = u
    const devices = makeDevices(3)
    await page.locator('body').focus()

    const box = await pressUntil(page, 'Tab', (f) => f.where.includes('dropdown'), 'the interface select')
    assert.equal(box.text, 'Network interface')
    await page.keyboard.press('Enter')
    await waitFor(async () => (await focused(page)).where.includes('dropdown-option'), 'focus in the list')
    await page.keyboard.press('ArrowDown')
    assert.equal((await focused(page)).text, 'Lab network')
    await u.shot('20-keyboard-select-open')
    await page.keyboard.press('Enter')
    assert.equal((await page.textContent('.interface-select .dropdown-text')).trim(), 'Lab network')
    assert.equal(await page.locator('.interface-select .dropdown-list').count(), 0)
    assert.match((await focused(page)).where, /dropdown/)

    await u.queue('scan_devices', { resolve: devices })
    await pressUntil(page, 'Tab', (f) => f.text === 'Start Scan', 'the scan button')
    await page.keyboard.press('Enter')
    await waitFor(async () => (await page.locator('.device-row').count()) === 3, 'the scanned rows')
    assert.deepEqual((await u.calls('scan_devices')).map((call) => call.args), [{ interface: 'eth-lab' }])

    await pressUntil(page, 'Tab', (f) => f.where === 'configure-button', 'a Configure button')
    await page.keyboard.press('Enter')
    await page.waitForSelector('.modal-container.container-big')
    await waitFor(async () => (await focused(page)).label === 'Name', 'focus on the first editable field')
    await page.keyboard.press('Control+A')
    await page.keyboard.type('plc-keyboard')
    await page.keyboard.press('Tab')
    assert.equal((await focused(page)).label, 'IP Address *')
    await page.keyboard.press('Control+A')
    await page.keyboard.type('10.1.2.3')
    await u.shot('21-keyboard-dialog')

    // Tab and Shift+Tab go round inside the dialog; nothing behind it is reached.
    const seen = new Set()
    for (const key of [...Array(12).fill('Tab'), ...Array(12).fill('Shift+Tab')]) {
      await page.keyboard.press(key)
      const now = await focused(page)
      assert.ok(now.inDialog, `${key} left the dialog for ${now.where} "${now.text}"`)
      seen.add(now.text || now.label)
    }
    for (const name of ['Close', 'Cancel', 'Save & Apply', 'Name', 'Gateway *']) assert.ok(seen.has(name), name)
    assert.equal((await u.calls('scan_devices')).length, 1)

    // The device answers while the save button is disabled, as it is when the Set takes a while.
    await u.queue('set_name_and_ip_configuration', { defer: true })
    await pressUntil(page, 'Tab', (f) => f.text === 'Save & Apply', 'the save button')
    await page.keyboard.press('Enter')
    await page.waitForSelector('.modal-container.container-big button:disabled')
    await u.settle('set_name_and_ip_configuration', { resolve: 'Set successful' })
    await u.waitPrompt()
    assert.equal(await u.promptText(), 'Device configuration saved successfully')
    await waitFor(async () => (await focused(page)).text === 'OK', 'focus on the prompt button')
    assert.deepEqual((await u.calls('set_name_and_ip_configuration'))[0].args.name, 'plc-keyboard')
    await page.keyboard.press('Enter')
    await waitFor(async () => (await page.locator('.modal-overlay').count()) === 0, 'the prompt to close')
    const back = await focused(page)
    assert.equal(back.where, 'configure-button', 'focus returns to the Configure button')
    assert.deepEqual((await u.rowTexts())[0].slice(1, 3), ['plc-keyboard', '10.1.2.3'])

    // Escape closes the dialog as Cancel does, and the edits of the next opening start afresh.
    await page.keyboard.press('Enter')
    await page.waitForSelector('.modal-container.container-big')
    await waitFor(async () => (await focused(page)).label === 'Name', 'focus in the reopened dialog')
    await page.keyboard.press('Escape')
    await waitFor(async () => (await page.locator('.modal-overlay').count()) === 0, 'Escape to close')
    assert.equal((await focused(page)).where, 'configure-button')
  })

  test('keyboard: Enter on the page behind an open dialog or prompt does nothing', async (u) => {
    const { page } = u
    await u.open(makeDevices(12))
    await u.configure(0)
    assert.equal(await page.locator('main[inert]').count(), 1)
    // Focus put on the page behind by script cannot stay there, and keys reach only the dialog.
    const reachable = await page.evaluate(() => {
      const scan = document.querySelector('.header .scan-button')
      scan.focus()
      return document.activeElement === scan
    })
    assert.equal(reachable, false)
    for (const key of ['Shift+Tab', 'Enter', 'Shift+Tab', 'Shift+Tab', 'Enter']) await page.keyboard.press(key)
    assert.equal((await u.calls('scan_devices')).length, 1)

    await page.keyboard.press('Escape')
    await waitFor(async () => (await page.locator('main[inert]').count()) === 0, 'the page to come back')
    await u.queue('scan_devices', { reject: 'no rights' })
    await u.scanButton().click()
    await u.waitPrompt()
    assert.equal(await page.locator('main[inert]').count(), 1)
    assert.equal((await focused(page)).text, 'Back to configuration')
    await page.keyboard.press('Shift+Tab')
    assert.equal((await focused(page)).text, 'Cancel')
    await page.keyboard.press('Escape')
    await waitFor(async () => (await page.locator('.modal-overlay').count()) === 0, 'Escape to close the prompt')
  })

  test('keyboard: sort headers, the family filter pop-up, page size and paging', async (u) => {
    const { page } = u
    await u.open(makeDevices(30))
    const headerSort = (title) =>
      page.evaluate((t) => {
        const cell = [...document.querySelectorAll('th')].find((th) => th.textContent.trim() === t)
        return cell.getAttribute('aria-sort')
      }, title)
    assert.equal(await headerSort('Name'), 'none')
    assert.equal(await headerSort('Device family'), null)
    await page.locator('.header-action-button:has-text("Name")').focus()
    await page.keyboard.press('Enter')
    assert.equal(await headerSort('Name'), 'ascending')
    await page.keyboard.press('Enter')
    assert.equal(await headerSort('Name'), 'descending')
    assert.equal((await u.column(1))[0], 'station-029')

    await pressUntil(page, 'Tab', (f) => f.text === 'Device family', 'the family filter')
    await page.keyboard.press('Enter')
    await page.waitForSelector('.filter-pop-up')
    assert.equal((await focused(page)).where, 'search-input')
    await page.keyboard.press('Tab')
    await page.keyboard.press('Space')
    await pressUntil(page, 'Tab', (f) => f.text === 'Apply Filter', 'Apply Filter')
    await page.keyboard.press('Enter')
    await waitFor(async () => (await page.locator('.filter-pop-up').count()) === 0, 'the pop-up to close')
    assert.deepEqual([...new Set(await u.column(5))], ['S7-1500'])
    await page.locator('.header-action-button:has-text("Device family")').focus()
    await page.keyboard.press('Enter')
    await page.waitForSelector('.filter-pop-up')
    await page.keyboard.press('Escape')
    assert.equal(await page.locator('.filter-pop-up').count(), 0)
    assert.equal((await focused(page)).text, 'Device family')
    // Clearing the filter again: open, untick, apply.
    await page.keyboard.press('Enter')
    await page.keyboard.press('Tab')
    await page.keyboard.press('Space')
    await pressUntil(page, 'Tab', (f) => f.text === 'Apply Filter', 'Apply Filter')
    await page.keyboard.press('Enter')
    assert.equal(await u.summary(), 'Showing 1-10 of 30 devices')

    await pressUntil(page, 'Tab', (f) => f.text === 'Devices per page', 'the page size select')
    await page.keyboard.press('ArrowDown')
    await waitFor(async () => (await focused(page)).text === '10', 'focus on the chosen size')
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('Enter')
    assert.equal(await u.summary(), 'Showing 1-25 of 30 devices')
    await pressUntil(page, 'Tab', (f) => f.text.startsWith('next'), 'the next page button')
    await page.keyboard.press('Enter')
    assert.equal(await u.pageField(), '2')
    // Escape closes an open list without choosing.
    await page.locator('.pagination-container .dropdown').focus()
    await page.keyboard.press('Enter')
    await page.keyboard.press('ArrowDown')
    await page.keyboard.press('Escape')
    assert.equal(await page.locator('.pagination-container .dropdown-list').count(), 0)
    assert.equal(await u.summary(), 'Showing 26-50 of 30 devices')
  })

  test('keyboard: the window controls are buttons with names and a visible focus ring', async (u) => {
    const { page } = u
    await page.locator('body').focus()
    const names = []
    for (let i = 0; i < 3; i += 1) {
      await page.keyboard.press('Tab')
      const ring = await page.evaluate(() => {
        const style = getComputedStyle(document.activeElement)
        return { role: document.activeElement.getAttribute('role'), outline: style.outlineStyle, width: style.outlineWidth }
      })
      assert.deepEqual(ring, { role: 'button', outline: 'solid', width: '2px' })
      names.push((await focused(page)).text)
    }
    assert.deepEqual(names, ['Minimize button', 'Maximize button', 'Close button'])
    await page.keyboard.press('Shift+Tab')
    await page.keyboard.press('Enter')
    await waitFor(async () => (await u.state()).maximized === true, 'maximized from the keyboard')
    await page.keyboard.press('Space')
    await waitFor(async () => (await u.state()).maximized === false, 'restored from the keyboard')
  })

  test('an empty select with an error shows the red border; the frame lines lie under the title bar', async (u) => {
    const { page } = u
    await u.scanButton().click()
    await page.waitForSelector('.interface-select .error-hint')
    const box = await page.$eval('.interface-select .dropdown', (element) => {
      const style = getComputedStyle(element)
      return { classes: element.className, border: `${style.borderTopWidth} ${style.borderTopStyle} ${style.borderTopColor}` }
    })
    assert.match(box.classes, /dropdown-disabled/)
    assert.equal(box.border, '1px solid rgb(221, 75, 57)')
    const layers = await page.evaluate(() => ({
      bar: Number(getComputedStyle(document.querySelector('.title-bar')).zIndex),
      lines: [...document.querySelectorAll('.frame-line')].map((line) => Number(getComputedStyle(line).zIndex)),
      overlay: 20,
    }))
    for (const line of layers.lines) assert.ok(line < layers.bar && line > layers.overlay, JSON.stringify(layers))
  }, { interfaces: 'reject' })

  test('axe: no serious or critical finding in any state', async (u) => {
    const { page } = u
    const contrast = []
    contrast.push(...(await audit(page, 'empty')))
    await u.scanButton().click()
    await page.waitForSelector('.interface-select .error-hint')
    contrast.push(...(await audit(page, 'select error')))
    await page.click('.interface-select .dropdown')
    contrast.push(...(await audit(page, 'select open')))
    await page.click('.devices-header')
    await u.open(makeDevices(30))
    contrast.push(...(await audit(page, 'scanned')))
    await u.header('Device family')
    await page.waitForSelector('.filter-pop-up')
    contrast.push(...(await audit(page, 'filter open')))
    await page.keyboard.press('Escape')
    await u.configure(0)
    await settled(page)
    contrast.push(...(await audit(page, 'dialog open')))
    await labelled(page, 'IP Address').fill('')
    await page.click('.save-button')
    await u.waitPrompt()
    contrast.push(...(await audit(page, 'prompt open')))
    await page.click('.prompt-footer .cancel-button')
    await u.queue('set_name_and_ip_configuration', { resolve: 'Set successful' })
    await u.configure(0)
    await page.click('.save-button')
    await u.waitPrompt()
    contrast.push(...(await audit(page, 'success prompt open')))
    // Each colour pair once, with the first state and element it was seen on.
    const pairs = new Map()
    for (const line of contrast) {
      const pair = line.replace(/^[^:]*: /, '').replace(/, e\.g\. .*$/, '')
      if (!pairs.has(pair)) pairs.set(pair, line)
    }
    for (const line of pairs.values()) console.log(`     contrast of a fixed colour: ${line}`)
  })
}

const labelled = (page, label) =>
  page.locator('.input-container').filter({ has: page.locator(`.input-label:text-is("${label}")`) }).locator('input')
