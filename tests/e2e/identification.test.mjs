// What a device is (its I&M records over UDP) in the real window through the real bridge and
// engine: the dialog's identification lines and the header's bulk read, against simulated
// devices answering Read Implicit on the veth link.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { By, openApplication } from '../shell/driver.mjs'
import { waitFor } from '../shell/x11.mjs'
import { Page } from './page.mjs'
import { startSimulator } from './simulator.mjs'

const env = process.env
const subnet = { netmask: '255.255.255.0', gateway: '10.9.0.1', family: 'Quillora IO' }
const im = {
  order_id: '6ES7 155-6AU01', serial_number: 'S C-X4U421', hardware_revision: 3,
  software_revision: 'V4.2.1', im_supported: 0x0002, tag_function: 'Pump 4', tag_location: 'Hall 2',
}
const pump = { mac: '02:00:00:00:00:31', name: 'io-pump', ip: '10.9.0.61', ...subnet, im }
const quiet = { mac: '02:00:00:00:00:32', name: 'io-quiet', ip: '10.9.0.62', ...subnet, behaviour: { rpc_silent: true } }
const fresh = { mac: '02:00:00:00:00:33', family: 'Quillora IO' }
const devices = [pump, quiet, fresh]

let simulator
let driver
let page

before(async () => {
  simulator = await startSimulator(devices, 'identification', ['--rpc'])
  ;({ driver } = await openApplication())
  page = new Page(driver, env.QLR_OUTPUT)
})

after(async () => {
  await simulator?.stop()
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

const configure = (mac) => page.press('Configure', `//tr[td[normalize-space()="${mac}"]]`)
const lines = () =>
  driver.executeScript(
    `return Array.from(document.querySelectorAll('.identification-list dt, .identification-list dd'), (c) => c.textContent.trim())`,
  )
const status = () =>
  driver.executeScript(`return document.querySelector('.identification-status')?.textContent.trim() ?? null`)

// The dialog's own Get of the device's details has ended.
const detailsRead = () =>
  driver.executeScript(
    `return document.querySelector('.details-list') !== null ||
       document.querySelector('.details-status')?.textContent.trim() === 'Device details unavailable'`,
  )

async function closeDialog() {
  await page.press('Cancel', '//*[@role="dialog"]')
  await page.overlayClosed()
}

test('the dialog shows the identification the device holds', async () => {
  await (await page.interfaceSelect()).click()
  await (await page.find(`//*[@role="option"]`)).click()
  await page.press('Start Scan')
  await page.waitForButton('Start Scan', 'the scan to end')
  await configure(pump.mac)
  await waitFor('the identification', async () => (await lines()).length > 0, 10000)
  assert.deepEqual(await lines(), [
    'Order number', '6ES7 155-6AU01', 'Serial number', 'S C-X4U421', 'Hardware revision', '3',
    'Firmware version', 'V4.2.1', 'Function tag', 'Pump 4', 'Location tag', 'Hall 2',
  ])
  await page.screenshot('identification-01-dialog')
  await closeDialog()
})

test('a device that does not answer, and one without an address, say so', async () => {
  await configure(quiet.mac)
  await waitFor('the failure', async () =>
    (await status()) === 'Identification unavailable: Read identification failed: No response received', 12000)
  await closeDialog()
  await configure(fresh.mac)
  assert.equal(await status(), 'No IP address: the identification cannot be read')
  await waitFor('the device details', async () => detailsRead(), 10000)
  await closeDialog()
})

test('the header reads every device with an address and ends with its button back', async () => {
  const read = await page.find('//button[@aria-label="Read identification"]')
  await read.click()
  await page.find('//*[contains(@class, "identification-progress")]')
  await page.screenshot('identification-02-progress')
  await waitFor('the bulk read to end', async () => {
    const [button] = await driver.findElements(By.xpath('//button[@aria-label="Read identification"]'))
    return Boolean(button)
  }, 15000)
})
