// 200 overlapping bridge calls from the page of the real application (automation build): scans
// and Sets on a veth link with the device simulator, unknown commands, window operations and
// malformed messages. Every call's promise settles, with the answer of that call. Started by
// run-bridge-load, which also checks the application's log for a reply answered twice.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'
import { Builder } from 'selenium-webdriver'

const CALLS = 200
const INTERFACE = 'qlr-load0'
const DEVICE = '02:00:00:00:00:05'
const SILENT = '02:00:00:00:00:07' // answers Identify, never a Set
const INVALID = 'Invalid bridge message: expected {cmd: string, args: object}'

let driver

before(async () => {
  driver = await new Builder()
    .usingServer(process.env.QLR_DRIVER_URL)
    .withCapabilities({
      browserName: 'quillora-profinet-configurator',
      'webkitgtk:browserOptions': { binary: process.env.QLR_AUTOMATION_BINARY, args: [] },
    })
    .build()
  await driver.manage().setTimeouts({ script: 120000 })
  for (let tries = 0; ; tries += 1) {
    const mounted = await driver.executeScript(
      `return document.querySelector('#app')?.childElementCount > 0`,
    )
    if (mounted) break
    assert.ok(tries < 100, 'the page did not mount')
    await sleep(100)
  }
})

after(async () => {
  await Promise.race([driver?.quit().catch(() => undefined), sleep(5000)])
})

// Runs in the page: posts every call at once and collects how often and how each one settled.
function fireCalls(calls, iface, device, silent, done) {
  const bridge = window.webkit.messageHandlers.bridge
  const address = (mac, name) => ({
    interface: iface, mac, name, ip: '10.9.0.30', netmask: '255.255.255.0', gateway: '10.9.0.1',
  })
  const messages = {
    scan: () => ({ cmd: 'scan_devices', args: { interface: iface } }),
    set: (i) => ({ cmd: 'set_name_and_ip_configuration', args: address(device, `plc-${i}`) }),
    silent: (i) => ({ cmd: 'set_name_and_ip_configuration', args: address(silent, `plc-${i}`) }),
    unknown: (i) => ({ cmd: `no_such_command_${i}`, args: {} }),
    window: () => ({ cmd: 'window.is_maximized', args: {} }),
    invalid: (i) => ({ args: { call: i } }),
  }
  const kinds = Object.keys(messages)
  const settled = new Array(calls).fill(0)
  const outcomes = new Array(calls).fill(null)
  const start = performance.now()
  const record = (i, kind, outcome) => {
    settled[i] += 1
    outcomes[i] = { kind, ms: Math.round(performance.now() - start), ...outcome }
  }
  for (let i = 0; i < calls; i += 1) {
    const kind = kinds[i % kinds.length]
    bridge.postMessage(messages[kind](i)).then(
      (value) => record(i, kind, { resolved: true, value }),
      (error) => record(i, kind, { resolved: false, message: error.message }),
    )
  }
  // Well past the 2 s collection window and the 10 s limit of every call.
  const deadline = start + 60000
  const check = () => {
    if (settled.every((count) => count > 0) || performance.now() > deadline) {
      setTimeout(() => done({ settled, outcomes }), 1000) // room for a late second answer
    } else {
      setTimeout(check, 50)
    }
  }
  check()
}

test(`${CALLS} overlapping calls are each answered once, with their own answer`, async () => {
  const { settled, outcomes } = await driver.executeAsyncScript(
    `(${fireCalls})(...arguments)`,
    CALLS,
    INTERFACE,
    DEVICE,
    SILENT,
  )
  const unanswered = settled.flatMap((count, i) => (count === 0 ? [i] : []))
  assert.deepEqual(unanswered, [], 'calls never answered')
  assert.deepEqual(settled, new Array(CALLS).fill(1))

  const expected = {
    scan: (o) =>
      o.resolved && Array.isArray(o.value) && o.value.every((d) => [DEVICE, SILENT].includes(d.mac)),
    set: (o) => o.resolved && o.value === 'Set successful',
    silent: (o) => o.resolved && o.value === 'No response received',
    unknown: (o, i) => !o.resolved && o.message === JSON.stringify(`Command no_such_command_${i} not found`),
    window: (o) => o.resolved && o.value === false,
    invalid: (o) => !o.resolved && o.message === JSON.stringify(INVALID),
  }
  const wrong = outcomes.flatMap((o, i) => (expected[o.kind](o, i) ? [] : [{ i, ...o }]))
  assert.deepEqual(wrong, [])

  const slowest = {}
  for (const o of outcomes) slowest[o.kind] = Math.max(slowest[o.kind] ?? 0, o.ms)
  const found = outcomes.filter((o) => o.kind === 'scan').map((o) => new Set(o.value.map((d) => d.mac)).size)
  console.log(`all ${CALLS} answered once; slowest answer per kind (ms): ${JSON.stringify(slowest)}; ` +
    `devices per scan: min ${Math.min(...found)}, max ${Math.max(...found)}`)
})
