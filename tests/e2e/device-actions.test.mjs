// A device's details, its LED, a reset to factory settings and the duplicate markers, in the
// real window through the real bridge and engine, against simulated devices on a veth link.
// The steps build on each other and run in order; each state seen is saved as a screenshot.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { openApplication } from '../shell/driver.mjs'
import { waitFor } from '../shell/x11.mjs'
import { Page } from './page.mjs'
import { startSimulator } from './simulator.mjs'

const env = process.env
const subnet = { netmask: '255.255.255.0', gateway: '10.9.0.1', family: 'Quillora IO' }
const configured = {
  mac: '02:00:00:00:00:02', name: 'plc-cell1', ip: '10.9.0.41', ...subnet,
  vendor_id: 0x002a, device_id: 0x0313, role: 3, instance: 1,
}
const twinA = { mac: '02:00:00:00:00:07', name: 'plc-twin', ip: '10.9.0.42', ...subnet }
const twinB = { mac: '02:00:00:00:00:0c', name: 'plc-twin', ip: '10.9.0.43', ...subnet }
const sameIp = { mac: '02:00:00:00:00:11', name: 'io-same-ip', ip: '10.9.0.41', ...subnet }
const dhcp = { mac: '02:00:00:00:00:16', name: 'io-dhcp', ip: '10.9.0.45', ...subnet, ip_block_info: 0x82 }
// Knows only the older FactoryReset.
const toReset = {
  mac: '02:00:00:00:00:1b', name: 'plc-old', ip: '10.9.0.46', ...subnet,
  behaviour: { set_error: { '5/6': 2 } },
}
const silent = { mac: '02:00:00:00:00:20', name: 'plc-quiet', ip: '10.9.0.47', ...subnet, behaviour: { silent_get: true } }
const devices = [configured, twinA, twinB, sameIp, dhcp, toReset, silent]

let simulator
let driver
let page

before(async () => {
  simulator = await startSimulator(devices, 'actions')
  ;({ driver } = await openApplication())
  page = new Page(driver, env.QLR_OUTPUT)
})

after(async () => {
  await simulator?.stop()
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

const held = (mac) => simulator.state().devices.find((device) => device.mac === mac)
const configure = (name) => page.press('Configure', `//tr[td[normalize-space()="${name}"]]`)

// The read-only details lines of the open dialog, label then value.
const detailLines = () =>
  driver.executeScript(
    `return Array.from(document.querySelectorAll('.details-list dt, .details-list dd'), (c) => c.textContent.trim())`,
  )
const textOf = (selector) =>
  driver.executeScript(`return document.querySelector(arguments[0])?.textContent.trim() ?? null`, selector)

async function closeDialog() {
  await page.press('Cancel', '//*[@role="dialog"]')
  await page.overlayClosed()
}

test('a scan marks the shared name and the shared IP address', async () => {
  await (await page.interfaceSelect()).click()
  await (await page.find(`//*[@role="option"]`)).click()
  await page.press('Start Scan')
  await page.waitForButton('Start Scan', 'the scan to end')
  assert.deepEqual((await page.rows()).map((row) => row[1]), devices.map((device) => device.name))
  const markers = await driver.executeScript(
    `return Array.from(document.querySelectorAll('table tbody tr'),
       (row) => Array.from(row.querySelectorAll('.duplicate-marker'), (m) => m.getAttribute('title')))`,
  )
  assert.deepEqual(markers, [
    [`IP address also used by ${sameIp.mac}`],
    [`Name also used by ${twinB.mac}`],
    [`Name also used by ${twinA.mac}`],
    [`IP address also used by ${configured.mac}`],
    [],
    [],
    [],
  ])
  await page.screenshot('actions-01-duplicates')
})

test('the dialog reads the device details and shows them under the fields', async () => {
  await configure(configured.name)
  await waitFor('the details', async () => (await detailLines()).length > 0, 10000)
  assert.deepEqual(await detailLines(), [
    'Vendor ID', '0x002A', 'Device ID', '0x0313', 'Role', 'IO-Device, IO-Controller', 'IP address', 'Set manually',
  ])
  assert.equal(await textOf('.details-conflict'), null)
  await page.screenshot('actions-02-details')
})

test('Flash LED shows its outcome beside the button and the device flashes once', async () => {
  await page.press('Flash LED')
  await waitFor('the flash outcome', async () => (await textOf('.flash-outcome')) === 'The LED is flashing', 10000)
  assert.equal(held(configured.mac).flashes, 1)
  assert.equal(await page.prompt(), null)
  await page.screenshot('actions-03-flashed')
  await closeDialog()
})

test('a device that set its address by DHCP and reports a conflict is flagged in the dialog', async () => {
  await configure(dhcp.name)
  await waitFor('the details', async () => (await detailLines()).length > 0, 10000)
  assert.equal((await detailLines())[7], 'Set by DHCP')
  assert.equal(await textOf('.details-conflict'), 'The device reports an IP address conflict')
  await page.screenshot('actions-04-conflict')
  await closeDialog()
})

test('a device that does not answer the Get shows quietly that its details are unavailable', async () => {
  await configure(silent.name)
  await waitFor('the unavailable line', async () => (await textOf('.details-status')) === 'Device details unavailable', 10000)
  assert.equal(await page.prompt(), null)
  await closeDialog()
})

test('reset to factory settings asks first, then erases the name and address the row shows', async () => {
  await configure(toReset.name)
  await waitFor('the details', async () => (await detailLines()).length > 0, 10000)
  await page.press('Reset to factory settings', '//*[@role="dialog"]')
  assert.deepEqual(await page.waitForPrompt('the confirmation'), {
    title: 'PROFINET Scanner',
    text:
      `Reset ${toReset.mac} to factory settings? Its name of station and IP address will be erased. ` +
      'A device without ResetToFactory may reset all of its settings.',
    buttons: ['Cancel', 'Reset to factory settings'],
  })
  await page.screenshot('actions-05-confirm-reset')
  await page.press('Reset to factory settings', '//*[contains(@class, "prompt-footer")]')
  await waitFor('the reset outcome', async () => (await textOf('.reset-outcome')) === 'Reset to factory settings done', 15000)
  await waitFor('the fields', async () => (await (await page.field('IP Address')).getAttribute('value')) === '0.0.0.0', 10000)
  assert.equal(await (await page.field('Name')).getAttribute('value'), '')
  await page.screenshot('actions-06-reset')
  const device = held(toReset.mac)
  assert.deepEqual([device.name, device.ip, device.resets_to_factory, device.factory_resets], ['', '0.0.0.0', 0, 1])
  await closeDialog()
  const row = (await page.rows()).find((cells) => cells[0] === toReset.mac)
  assert.deepEqual(row, [toReset.mac, '', '0.0.0.0', '0.0.0.0', '0.0.0.0', 'Quillora IO'])
  await page.screenshot('actions-07-row-reset')
})
