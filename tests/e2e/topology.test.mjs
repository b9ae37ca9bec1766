// How the line is cabled, in the real window through the real bridge and engine: the topology
// view reads a line of simulated devices answering their port records on the veth link and
// draws it; a silent device is listed with its reason, and a box's Flash LED reaches its device.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'

import { openApplication } from '../shell/driver.mjs'
import { waitFor } from '../shell/x11.mjs'
import { Page } from './page.mjs'
import { startSimulator } from './simulator.mjs'

const env = process.env
const subnet = { netmask: '255.255.255.0', gateway: '10.9.0.1', family: 'Quillora IO' }
const mac = (n) => `02:00:00:00:00:4${n}`
const peer = (n, port) => (n >= 1 && n <= 3 ? [{ port_id: port, chassis_id: `cell-${n}`, mac: mac(n) }] : [])
// cell-1 … cell-3, port-002 of each cabled to port-001 of the next; cell-3 also sees a switch
// that is not scanned.
const line = [1, 2, 3].map((n) => ({
  mac: mac(n),
  name: `cell-${n}`,
  ip: `10.9.0.${70 + n}`,
  ...subnet,
  ports: [
    { port_id: 'port-001', peers: peer(n - 1, 'port-002') },
    { port_id: 'port-002', peers: n === 3 ? [{ port_id: 'port-024', chassis_id: 'core-switch', mac: '02:00:00:00:00:99' }] : peer(n + 1, 'port-001') },
  ],
}))
const quiet = { mac: mac(4), name: 'cell-quiet', ip: '10.9.0.74', ...subnet, behaviour: { rpc_silent: true } }

let simulator
let driver
let page

before(async () => {
  simulator = await startSimulator([...line, quiet], 'topology', ['--rpc'])
  ;({ driver } = await openApplication())
  page = new Page(driver, env.QLR_OUTPUT)
})

after(async () => {
  await simulator?.stop()
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

const script = (body) => driver.executeScript(body)
const texts = (selector) =>
  script(`return Array.from(document.querySelectorAll('${selector}'), (e) => e.textContent.replace(/\\s+/g, ' ').trim())`)

test('the view draws the line the devices report, and lists the device that did not answer', async () => {
  await (await page.interfaceSelect()).click()
  await (await page.find(`//*[@role="option"]`)).click()
  await page.press('Start Scan')
  await page.waitForButton('Start Scan', 'the scan to end')
  await (await page.find('//button[@aria-label="Topology"]')).click()
  await page.find('//*[contains(@class, "topology-progress")]')
  // The silent device is asked four times, a second apart.
  await waitFor('the picture', async () => (await texts('.topology-node .node-box + text')).length === 4, 20000)
  assert.deepEqual((await texts('.topology-node .node-box + text')).sort(), ['cell-1', 'cell-2', 'cell-3', 'core-switch'])
  assert.equal((await texts('.topology-summary'))[0], '3 devices, 3 cables, 1 seen by one end only, 1 neighbour not in the scan')
  assert.deepEqual(await texts('.topology-link.link-one-sided'), [''])
  assert.deepEqual(await texts('.topology-unread li'), ['cell-quiet: Read topology failed: No response received'])
  await page.screenshot('topology-01-line')
})

test('a box shows what its ports see and flashes its device', async () => {
  await (await page.find('//*[@role="button" and @aria-label="cell-2"]')).click()
  assert.deepEqual(await texts('.topology-ports > li'), [
    `port-001 (link up) → cell-1/port-002 ${mac(1)}`,
    `port-002 (link up) → cell-3/port-001 ${mac(3)}`,
  ])
  await page.press('Flash LED', '//*[contains(@class, "topology-selected")]')
  await waitFor('the flash outcome', async () => (await texts('.topology-selected .plan-flash-outcome'))[0] === 'The LED is flashing', 10000)
  assert.equal(simulator.state().devices.find((device) => device.mac === mac(2)).flashes, 1)
  await page.screenshot('topology-02-selected')
  await page.press('Close', '//*[@role="dialog"]')
  await page.overlayClosed()
})
