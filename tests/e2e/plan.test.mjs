// Commissioning from a plan in the real window, through the real bridge and engine, to simulated
// devices on a veth link: import a plan file, read the preview, apply it with progress, read the
// report, and see the applied state in a new scan. The steps build on each other.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { By, openApplication } from '../shell/driver.mjs'
import { waitFor } from '../shell/x11.mjs'
import { Page } from './page.mjs'
import { startSimulator } from './simulator.mjs'

const env = process.env
const subnet = { netmask: '255.255.255.0', gateway: '10.9.0.1' }
const mac = (n) => `02:00:00:00:01:${n.toString(16).padStart(2, '0')}`
// Set answers come late enough to watch the run progress.
const slow = { set_delay_ms: 600 }
const devices = [
  ...[1, 2, 3, 4, 5, 6].map((n) => ({ mac: mac(n), name: `fresh-${n}`, ip: `10.9.0.${40 + n}`, ...subnet, family: 'Quillora IO', behaviour: slow })),
  { mac: mac(7), name: 'plc-keep', ip: '10.9.0.47', ...subnet, family: 'Quillora IO' },
  { mac: mac(8), name: 'plc-refuse', ip: '10.9.0.48', ...subnet, family: 'Quillora IO', behaviour: { set_error: { '2/2': 3 } } },
  { mac: mac(9), name: 'not-planned', ip: '10.9.0.49', ...subnet, family: 'Quillora Drive' },
]
const planRows = [
  ...[1, 2, 3, 4, 5, 6].map((n) => [mac(n).toUpperCase(), `cell-${n}`, `10.9.0.${110 + n}`, '255.255.255.0', '10.9.0.254']),
  [mac(7), 'plc-keep', '10.9.0.47', '255.255.255.0', '10.9.0.1'],
  [mac(8), 'cell-8', '10.9.0.118', '255.255.255.0', '10.9.0.254'],
  ['02:00:00:00:01:99', 'cell-99', '10.9.0.199', '255.255.255.0', '10.9.0.254'],
]
const planText =
  '\uFEFFMAC address;Name;IP address;Netmask;Gateway;Device family\r\n' +
  planRows.map((row) => [...row, 'Quillora IO'].join(';')).join('\r\n') +
  '\r\n'

let simulator
let driver
let page

before(async () => {
  simulator = await startSimulator(devices, 'plan')
  ;({ driver } = await openApplication())
  page = new Page(driver, join(env.QLR_OUTPUT, 'plan'))
})

after(async () => {
  await simulator?.stop()
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

const text = (css) => driver.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, css)
const xdotool = (...args) => execFileSync('xdotool', args, { encoding: 'utf8' }).trim()
function saveDialog() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '^Save File$').split('\n')[0]
  } catch {
    return undefined
  }
}

const statuses = () =>
  driver.executeScript(
    `return Array.from(document.querySelectorAll('.plan-row .plan-status .cell-text'), (cell) => cell.textContent)`,
  )

test('scan, then import a plan file through the file chooser of the Import control', async () => {
  await (await page.interfaceSelect()).click()
  await (await page.find(`//*[@role="option"]`)).click()
  await page.press('Start Scan')
  await page.waitForButton('Start Scan', 'the scan to end')
  assert.equal(await page.countText(), 'Showing 1-10 of 9 devices')

  const file = join(env.QLR_WORK_DIR, 'line-7.csv')
  writeFileSync(file, planText)
  const input = await driver.findElement(By.css('input[type="file"]'))
  await input.sendKeys(file)
  await waitFor('the plan view', () => text('.plan-view .plan-summary'), 20000)
  assert.equal(await text('.modal-title'), 'Plan "line-7.csv"')
  assert.equal(await text('.plan-summary'), '9 plan rows, 7 to change, 1 unchanged, 1 unmatched')
  assert.deepEqual(await statuses(), [...Array(6).fill('Will change'), 'Unchanged', 'Will change', 'Not found in the scan'])
  assert.equal(await text('.plan-spare-title'), 'Scanned devices not in the plan (1)')
  assert.equal(simulator.state().counters.set, 0)
  await page.screenshot('01-preview')

  // The device not in the plan can be found on the rail.
  await (await page.find('//*[contains(@class, "plan-spare")]//button[normalize-space()="Flash LED"]')).click()
  await waitFor('the flash outcome', async () => (await text('.plan-spare .plan-flash-outcome')) === 'The LED is flashing', 10000)
  // The flash is a Set of its own, to that device alone.
  const held = simulator.state()
  assert.equal(held.counters.set, 1)
  assert.equal(held.devices.find((device) => device.mac === mac(9)).flashes, 1)
})

test('apply: at most four Sets at a time, progress N of M, each verdict as it arrives', async () => {
  await page.press('Apply 7 changes')
  await waitFor('the first Sets', async () => (await statuses()).includes('Sending...'))
  const sending = (await statuses()).filter((status) => status === 'Sending...').length
  assert.ok(sending <= 4, `${sending} Sets in flight`)
  assert.match(await text('.progress-count'), /^\d of 7$/)
  assert.match(await text('.progress-current'), /^Applying to 02:00:00:00:01:0\d \(cell-\d\)$/)
  await page.screenshot('02-running')

  await waitFor('the report', async () => (await text('.plan-summary')).startsWith('Changed'), 30000)
  assert.equal(await text('.plan-summary'), 'Changed: 6, unchanged: 1, failed: 1, unmatched: 1')
  assert.equal(await text('.progress-count'), '7 of 7')
  assert.deepEqual(await statuses(), [
    ...Array(6).fill('Set successful'), 'Unchanged', 'Failed to set name of the station', 'Not found in the scan',
  ])
  assert.equal(await driver.executeScript(`return document.querySelectorAll('.retry-button').length`), 1)
  await page.screenshot('03-report')
  assert.equal(simulator.state().counters.set, 1 + 7)
})

test('the report is exported as CSV through the save dialog', async () => {
  await page.press('Export report (CSV)')
  const id = await waitFor('the save dialog', () => saveDialog(), 45000)
  const path = join(env.QLR_WORK_DIR, 'plan-report.csv')
  xdotool('windowactivate', '--sync', id)
  await sleep(300)
  xdotool('key', '--clearmodifiers', 'ctrl+a')
  xdotool('type', '--delay', '15', path)
  await sleep(300)
  xdotool('key', 'Return')
  await waitFor('the report file', () => !saveDialog() && existsSync(path), 15000)
  const row = (...cells) => cells.join(',') + '\r\n'
  const expected =
    '\ufeff' +
    row('Plan row', 'MAC address', 'Result', 'Verdict', 'Name before', 'Name after', 'IP address before',
      'IP address after', 'Netmask before', 'Netmask after', 'Gateway before', 'Gateway after') +
    [1, 2, 3, 4, 5, 6].map((n) => row(`Line ${n + 1}`, mac(n), 'Changed', 'Set successful', `fresh-${n}`, `cell-${n}`,
      `10.9.0.${40 + n}`, `10.9.0.${110 + n}`, '255.255.255.0', '255.255.255.0', '10.9.0.1', '10.9.0.254')).join('') +
    row('Line 8', mac(7), 'Unchanged', '', 'plc-keep', 'plc-keep', '10.9.0.47', '10.9.0.47', '255.255.255.0',
      '255.255.255.0', '10.9.0.1', '10.9.0.1') +
    row('Line 9', mac(8), 'Failed', 'Failed to set name of the station', 'plc-refuse', 'cell-8', '10.9.0.48',
      '10.9.0.118', '255.255.255.0', '255.255.255.0', '10.9.0.1', '10.9.0.254') +
    row('Line 10', '02:00:00:00:01:99', 'Not found in the scan', '', '', 'cell-99', '', '10.9.0.199', '',
      '255.255.255.0', '', '10.9.0.254') +
    row('', mac(9), 'Not in the plan', '', 'not-planned', '', '10.9.0.49', '', '255.255.255.0', '', '10.9.0.1', '')
  assert.equal(readFileSync(path, 'utf8'), expected)
})

test('a rescan shows the applied state; the unplanned and the unchanged devices are as they were', async () => {
  await page.press('Close', '//*[@role="dialog"]')
  await page.overlayClosed()
  await page.press('Start Scan')
  await page.waitForButton('Start Scan', 'the scan to end')
  const rows = await page.rows()
  const byMac = Object.fromEntries(rows.map((row) => [row[0], row.slice(1, 5)]))
  for (const n of [1, 2, 3, 4, 5, 6]) {
    assert.deepEqual(byMac[mac(n)], [`cell-${n}`, `10.9.0.${110 + n}`, '255.255.255.0', '10.9.0.254'])
  }
  assert.deepEqual(byMac[mac(7)], ['plc-keep', '10.9.0.47', '255.255.255.0', '10.9.0.1'])
  // The refused name stays; the address in the same Set was taken.
  assert.deepEqual(byMac[mac(8)], ['plc-refuse', '10.9.0.118', '255.255.255.0', '10.9.0.254'])
  assert.deepEqual(byMac[mac(9)], ['not-planned', '10.9.0.49', '255.255.255.0', '10.9.0.1'])
  await page.screenshot('04-rescan')
})
