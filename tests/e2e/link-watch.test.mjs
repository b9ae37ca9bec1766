// The watch of the link in the real window, through the real bridge, helper and engine, to
// simulated devices that announce themselves with a Hello: with a plan loaded and "Name as they
// appear" on, two devices plugged in without a name get the plan's rows in order, and a device
// that has a name is left alone. The steps build on each other. (Named to run before
// user-path.test.mjs, which deletes the link at its end.)
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { By, openApplication } from '../shell/driver.mjs'
import { waitFor } from '../shell/x11.mjs'
import { Page } from './page.mjs'
import { startSimulator } from './simulator.mjs'

const env = process.env
const mac = (n) => `02:00:00:00:02:${n.toString(16).padStart(2, '0')}`
const device = (n, name) => ({ mac: mac(n), name, ip: '0.0.0.0', netmask: '0.0.0.0', gateway: '0.0.0.0', family: 'Quillora IO' })
const planText =
  '\uFEFFMAC address;Name;IP address;Netmask;Gateway\r\n' +
  ';first;10.9.0.121;255.255.255.0;10.9.0.1\r\n' +
  ';second;10.9.0.122;255.255.255.0;10.9.0.1\r\n'

let line
let driver
let page
let plugged

before(async () => {
  // On the line from the start: a named device and one without a name.
  line = await startSimulator([device(1, 'plc-named'), device(2, '')], 'watch-line', ['--hello'])
  ;({ driver } = await openApplication())
  page = new Page(driver, join(env.QLR_OUTPUT, 'watch'))
})

after(async () => {
  await plugged?.stop()
  await line?.stop()
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

const text = (css) => driver.executeScript(`return document.querySelector(arguments[0])?.textContent ?? null`, css)
const simulated = (simulator, n) => simulator.state().devices.find((entry) => entry.mac === mac(n))
const logLines = () =>
  driver.executeScript(
    `return Array.from(document.querySelectorAll('.watch-log-line'), (row) => Array.from(row.cells, (c) => c.textContent))`,
  )

test('with a plan loaded, Name as they appear and Watch on, the unnamed device on the line gets the first row', async () => {
  await (await page.interfaceSelect()).click()
  await (await page.find(`//*[@role="option"]`)).click()
  const file = join(env.QLR_WORK_DIR, 'line-watch.csv')
  writeFileSync(file, planText)
  await (await driver.findElement(By.css('input[type="file"]'))).sendKeys(file)
  await waitFor('the plan view', () => text('.plan-view .plan-summary'), 20000)
  await page.press('Close')
  await waitFor('the plan view closed', async () => (await text('.plan-view')) === null, 10000)

  await page.press('Name as they appear')
  await page.press('Watch')
  assert.equal(await text('.watch-button[aria-pressed="true"]') !== null, true)
  await waitFor('the first device named', () => simulated(line, 2).name === 'first', 20000)
  assert.equal(simulated(line, 2).ip, '10.9.0.121')
  await page.screenshot('01-first-named')
})

test('a device plugged in later announces itself and gets the next row; the named one is never touched', async () => {
  plugged = await startSimulator([device(3, '')], 'watch-plugged', ['--hello'])
  await waitFor('the plugged-in device named', () => simulated(plugged, 3).name === 'second', 20000)
  assert.equal(simulated(plugged, 3).ip, '10.9.0.122')
  const named = simulated(line, 1)
  assert.equal(named.name, 'plc-named')
  assert.equal(line.state().counters.set, 1, 'one Set on the first line: the unnamed device')

  await page.press('Watch log')
  await waitFor('the log lines of both', async () => (await logLines()).filter((l) => l[3].startsWith('Named')).length === 2, 10000)
  const named_lines = (await logLines()).filter((l) => l[3].startsWith('Named')).map((l) => [l[1], l[2], l[3]])
  assert.deepEqual(named_lines, [
    [mac(2), 'first', 'Named from plan line 2: Set successful'],
    [mac(3), 'second', 'Named from plan line 3: Set successful'],
  ])
  // The table follows: the three devices with their names, once the watch has seen them.
  const names = () =>
    driver.executeScript(
      `return Array.from(document.querySelectorAll('.device-row'), (row) => row.querySelectorAll('.cell-text')[1].textContent).sort()`,
    )
  await waitFor('the names in the table', async () => (await names()).join() === 'first,plc-named,second', 20000)
  await page.screenshot('02-second-named')
})

test('Watch again stops the watch; Start Scan is back', async () => {
  await page.press('Watch')
  await waitFor('the watch ended', async () => (await text('.watch-button[aria-pressed="false"]')) !== null, 10000)
  await page.waitForButton('Start Scan', 'Start Scan enabled')
})
