// A user's whole path in the real window, through the real bridge and engine, to simulated
// devices on a veth link: choose the interface, scan, find, configure, read the verdict.
// The steps build on each other and run in order; each state seen is saved as a screenshot.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { openApplication, windowTitle } from '../shell/driver.mjs'
import { geometry, property, waitFor, windowTitled } from '../shell/x11.mjs'
import { byName, cells, devices } from './devices.mjs'
import { Page } from './page.mjs'
import { startSimulator } from './simulator.mjs'

const env = process.env
const promptTitle = 'PROFINET Scanner'

let simulator
let driver
let windowId
let page

// The rows the table shows for these devices, in this order.
const rowsOf = (entries) => entries.map((entry) => cells(entry.row))
const scanOrder = rowsOf(devices)

before(async () => {
  simulator = await startSimulator(devices.map((entry) => entry.sim))
  ;({ driver, windowId } = await openApplication())
  page = new Page(driver, env.QLR_OUTPUT)
})

after(async () => {
  await simulator?.stop()
  // The last step closes the window; the driver may not answer for a session without it.
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

async function scan() {
  await page.press('Start Scan')
  await page.waitForButton('Start Scan', 'the scan to end')
}

test('the interface select offers the link by its name; a scan needs a choice', async () => {
  // The empty screen fits the window: nothing to scroll.
  assert.equal(await driver.executeScript('return document.documentElement.scrollHeight - innerHeight'), 0)
  await page.screenshot('01-start')

  await page.press('Start Scan')
  const hint = await page.find('//*[@role="alert"]')
  assert.equal(await hint.getText(), 'Please select an interface first to start the scan')
  assert.match(await (await page.interfaceSelect()).getAttribute('class'), /dropdown-error/)
  await page.screenshot('02-missing-interface')

  assert.deepEqual(await page.interfaceOptions(), [env.QLR_APP_IF])
  await page.screenshot('03-interface-list')
  await (await page.find(`//*[@role="option"]`)).click()
  assert.equal(await page.boxText(await page.interfaceSelect()), env.QLR_APP_IF)
  assert.equal((await driver.findElements({ xpath: '//*[@role="alert"]' })).length, 0)
  assert.doesNotMatch(await (await page.interfaceSelect()).getAttribute('class'), /dropdown-error/)
})

test('a scan lists every device with clean texts, from page 1', async () => {
  await page.press('Start Scan')
  const button = await page.button('Scanning...')
  assert.equal(await button.isEnabled(), false)
  await page.screenshot('04-scanning')
  await page.waitForButton('Start Scan', 'the scan to end')

  assert.deepEqual(await page.rows(), scanOrder.slice(0, 10))
  assert.equal(await page.countText(), 'Showing 1-10 of 12 devices')
  assert.equal(await page.pagePosition(), '1 of 2')
  await page.screenshot('05-scan-result')

  await page.press('next')
  assert.deepEqual(await page.rows(), scanOrder.slice(10))
  assert.equal(await page.countText(), 'Showing 11-20 of 12 devices')
  assert.equal(await page.pagePosition(), '2 of 2')
  await page.screenshot('06-page-2')
})

test('search narrows the result on every keystroke and returns to page 1', async () => {
  await (await page.find('//button[@aria-label="Toggle search"]')).click()
  await page.settle()
  await page.search('DRIVE')
  assert.deepEqual(await page.rows(), rowsOf(['plc-pad', 'drive-a1', 'drive-b2'].map(byName)))
  assert.equal(await page.countText(), 'Showing 1-10 of 3 devices')
  assert.equal(await page.pagePosition(), '1 of 1')
  await page.screenshot('07-search')

  await page.search('00:1B')
  assert.deepEqual(await page.rows(), rowsOf([byName('io-7')]))
  assert.equal(await page.countText(), 'Showing 1-10 of 1 device')

  await (await page.find('//button[@aria-label="Toggle search"]')).click()
  assert.deepEqual(await page.rows(), scanOrder.slice(0, 10))
  assert.equal(await page.countText(), 'Showing 1-10 of 12 devices')
})

test('sorting by name goes ascending, descending, then back to the scan order', async () => {
  await (await page.find('//*[contains(@class, "page-size")]//*[@role="combobox"]')).click()
  await (await page.find('//*[contains(@class, "page-size")]//*[@role="option" and normalize-space()="25"]')).click()
  assert.equal(await page.countText(), 'Showing 1-25 of 12 devices')
  assert.deepEqual(await page.rows(), scanOrder)

  const ascending = ['', 'io-7', 'plc-pad', 'drive-a1', 'drive-b2', 'hmi-panel', 'plc-line1',
    'plc-line2', 'plc-refuse', 'plc-silent', 'sensor-hub', 'valve-island']
  const name = await page.headerButton('Name')
  await name.click()
  assert.deepEqual(await page.rows(), rowsOf(ascending.map(byName)))
  await page.screenshot('08-sorted-by-name')
  await name.click()
  assert.deepEqual(await page.rows(), rowsOf(ascending.toReversed().map(byName)))
  await name.click()
  assert.deepEqual(await page.rows(), scanOrder)
})

test('the family filter lists the families with their counts and keeps the chosen ones', async () => {
  const family = await page.headerButton('Device family')
  const listed = () =>
    driver.executeScript(
      `return Array.from(document.querySelectorAll('[aria-label="Filters"] label'), (label) => label.textContent)`,
    )
  const check = async (value) =>
    (await page.find(`//*[@aria-label="Filters"]//label[.//*[normalize-space()="${value}"]]`)).click()
  const heading = async () => (await page.find('//*[@aria-label="Filters"]/*[1]')).getText()

  await family.click()
  assert.deepEqual(await listed(), ['Quillora IO(7)', 'Quillora Drive(3)', 'Quillora Valve(1)', 'Quillora Sensor(1)'])
  await check('Quillora Drive')
  await check('Quillora Valve')
  assert.equal(await heading(), 'Filters (2)')
  await page.screenshot('09-family-filter')
  await page.press('Apply Filter')
  assert.deepEqual(await page.rows(), rowsOf(['plc-pad', 'drive-a1', 'drive-b2', 'valve-island'].map(byName)))
  assert.equal(await page.countText(), 'Showing 1-25 of 4 devices')
  await page.screenshot('10-family-filtered')

  await family.click()
  await check('Quillora Drive')
  await check('Quillora Valve')
  assert.equal(await heading(), 'Filters')
  await page.press('Apply Filter')
  assert.deepEqual(await page.rows(), scanOrder)
})

function configure(name) {
  return page.press('Configure', `//tr[td[normalize-space()="${name}"]]`)
}

test('Save & Apply renames and re-addresses the device and updates its row in place', async () => {
  const target = byName('drive-a1').row
  await configure('drive-a1')
  await page.settle()
  assert.equal(
    await (await page.find('//*[@role="dialog"]//h2')).getText(),
    `"${target.mac}" Device configuration`,
  )
  assert.deepEqual(await page.fieldValues(), {
    'MAC Address': { value: target.mac, readonly: true },
    Name: { value: 'drive-a1', readonly: false },
    'IP Address': { value: target.ip, readonly: false },
    Netmask: { value: target.netmask, readonly: false },
    Gateway: { value: target.gateway, readonly: false },
    Family: { value: target.family, readonly: true },
  })
  await page.screenshot('11-configuration')

  await page.type('Name', 'drive-c3')
  await page.type('IP Address', '10.9.0.61')
  await page.type('Gateway', '10.9.0.254')
  await page.press('Save & Apply')
  assert.deepEqual(await page.waitForPrompt('the verdict'), {
    title: promptTitle,
    text: 'Device configuration saved successfully',
    buttons: ['OK'],
  })
  await page.screenshot('12-saved')
  await page.press('OK')
  await page.overlayClosed()

  const renamed = { ...target, name: 'drive-c3', ip: '10.9.0.61', gateway: '10.9.0.254' }
  const expected = scanOrder.map((row) => (row[0] === target.mac ? cells(renamed) : row))
  assert.deepEqual(await page.rows(), expected)
  await page.screenshot('13-row-updated')

  const held = simulator.state().devices.find((device) => device.mac === target.mac)
  assert.deepEqual(
    [held.name, held.ip, held.netmask, held.gateway],
    ['drive-c3', '10.9.0.61', '255.255.255.0', '10.9.0.254'],
  )
})

test("a refusing device's verdict is shown word for word; back to configuration keeps the edits", async () => {
  const before = await page.rows()
  await configure('plc-refuse')
  await page.type('Name', 'plc-refuse-2')
  await page.type('IP Address', '10.9.0.66')
  await page.press('Save & Apply')
  assert.deepEqual(await page.waitForPrompt('the verdict'), {
    title: promptTitle,
    text: 'Failed to set name of the station',
    buttons: ['Cancel', 'Back to configuration'],
  })
  await page.screenshot('14-refused')

  await page.press('Back to configuration')
  await waitFor('the dialog', async () => (await page.prompt()) === null)
  const values = await page.fieldValues()
  assert.deepEqual(
    [values.Name.value, values['IP Address'].value, values.Netmask.value],
    ['plc-refuse-2', '10.9.0.66', '255.255.255.0'],
  )
  await page.screenshot('15-back-to-configuration')
  await page.press('Cancel', '//*[@role="dialog"]')
  await page.overlayClosed()
  assert.deepEqual(await page.rows(), before)
})

test('a device that takes the Set but never answers gives "No response received"', async () => {
  const before = await page.rows()
  await configure('plc-silent')
  await page.type('IP Address', '10.9.0.77')
  await page.press('Save & Apply')
  assert.equal(await (await page.button('Saving...')).isEnabled(), false)
  await page.screenshot('16-saving')
  assert.deepEqual(await page.waitForPrompt('the verdict'), {
    title: promptTitle,
    text: 'No response received',
    buttons: ['Cancel', 'Back to configuration'],
  })
  await page.screenshot('17-no-response')
  await page.press('Cancel', '//*[@role="dialog"]')
  await page.overlayClosed()
  assert.deepEqual(await page.rows(), before)
})

test('a second scan shows what the devices hold now', async () => {
  await scan()
  const now = {
    'drive-a1': { name: 'drive-c3', ip: '10.9.0.61', gateway: '10.9.0.254' },
    'plc-silent': { ip: '10.9.0.77' },
  }
  assert.deepEqual(
    await page.rows(),
    devices.map((entry) => cells({ ...entry.row, ...now[entry.row.name] })),
  )
  await page.screenshot('18-second-scan')
})

test('a scan on an interface that has gone since the listing fails and empties the table', async () => {
  execFileSync('ip', ['link', 'delete', env.QLR_APP_IF])
  await page.press('Start Scan')
  assert.deepEqual(await page.waitForPrompt('the scan failure'), {
    title: promptTitle,
    text: 'Failed to scan devices. Please run the app with admin privileges.',
    buttons: ['Cancel', 'Back to configuration'],
  })
  assert.deepEqual(await page.rows(), [])
  assert.equal(await page.countText(), 'Showing 1-25 of 0 devices')
  await page.screenshot('19-scan-failed')
  await page.press('Cancel', '//*[@role="dialog"]')
  await page.overlayClosed()
  assert.equal(await (await page.button('Start Scan')).isEnabled(), true)
  await page.screenshot('20-empty-table')
})

test("the title bar's controls maximize, restore and close the window", async () => {
  const maximized = () => property(windowId, '_NET_WM_STATE').includes('_NET_WM_STATE_MAXIMIZED_VERT')
  const control = (name) => page.find(`//img[@alt="${name}"]`)

  await (await control('Maximize button')).click()
  await waitFor('the window to fill the screen', () => maximized() && geometry(windowId).width === 1920)
  await page.screenshot('21-maximized')
  await (await control('Maximize button')).click()
  await waitFor('the window to return to its size', () => !maximized() && geometry(windowId).width === 1200)
  assert.deepEqual(geometry(windowId), { width: 1200, height: 800 })

  // The window may be gone before the click's own answer arrives.
  await (await control('Close button')).click().catch(() => undefined)
  await waitFor('the window to close', () => windowTitled(windowTitle) === undefined)
})
