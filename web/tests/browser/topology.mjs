// Browser tests of the topology view: the picture of a line and of a ring, one-sided cables and
// neighbours outside the scan, reading at most eight at a time with Cancel, the plan check,
// the SVG and CSV exports, and an accessibility audit.
// registerTopologyTests(test, helpers) adds them to the runner in run.mjs.
import assert from 'node:assert/strict'
import { join } from 'node:path'
import { WEB_ROOT, makeDevices } from './harness.mjs'

const port = (n, peers = []) => ({ subslot: 0x8000 + n, port_id: `port-00${n}`, peers, mau_type: 16, link: 'up' })
const peer = (device, n) => ({ port_id: `port-00${n}`, chassis_id: device.nameofstation, mac: device.mac })

// The answers of a line (ring = false) or a ring of devices cabled port-002 → next port-001.
function cabling(devices, ring) {
  const answers = {}
  devices.forEach((device, i) => {
    const before = devices[(i - 1 + devices.length) % devices.length]
    const after = devices[(i + 1) % devices.length]
    answers[device.ip] = {
      resolve: {
        ports: [port(1, ring || i > 0 ? [peer(before, 2)] : []), port(2, ring || i < devices.length - 1 ? [peer(after, 1)] : [])],
      },
    }
  })
  return answers
}

// read_topology answered per IP address (an outcome as the fake's queues take), every call recorded.
async function serveTopology(page, answers) {
  await page.evaluate((table) => {
    const bridge = window.webkit.messageHandlers.bridge
    const original = bridge.postMessage.bind(bridge)
    bridge.postMessage = (message) => {
      if (message.cmd !== 'read_topology') return original(message)
      const outcome = table[message.args.ip] ?? { reject: 'Read topology failed: No response received' }
      window.__fake.queue('read_topology', outcome)
      return original(message)
    }
  }, answers)
}

const picture = (page) =>
  page.evaluate(() => ({
    nodes: [...document.querySelectorAll('.topology-node')].map((node) => ({
      label: node.querySelector('.node-box').getAttribute('aria-label'),
      outside: node.classList.contains('node-outside'),
    })),
    links: [...document.querySelectorAll('.topology-link')].map((link) => link.getAttribute('class').replace('topology-link', '').trim()),
  }))

async function download(page, selector) {
  const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)])
  const chunks = []
  for await (const chunk of await file.createReadStream()) chunks.push(chunk)
  return { name: file.suggestedFilename(), text: Buffer.concat(chunks).toString('utf8') }
}

export function registerTopologyTests(test, { waitFor }) {
  async function openView(u, devices, answers) {
    await u.open(devices)
    await serveTopology(u.page, answers)
    await u.page.click('button[aria-label="Topology"]')
    await u.page.waitForSelector('.topology-view-box')
  }
  const waitDrawn = (page) => page.waitForSelector('.topology-node', { timeout: 15000 })

  test('topology: a line of 5 as boxes and cables; a one-sided cable dashed; outside neighbours grey; unread listed', async (u) => {
    const { page } = u
    const devices = makeDevices(7)
    const line = devices.slice(0, 5)
    const answers = cabling(line, false)
    // The first device sees a controller outside the scan, which reports nothing back.
    answers[line[0].ip].resolve.ports[0].peers = [{ port_id: 'port-003', chassis_id: 'plc-main', mac: '02:00:00:00:99:01' }]
    devices[5].ip = ''
    answers[devices[6].ip] = { reject: 'Read topology failed: No response received' }
    await openView(u, devices, answers)
    await waitDrawn(page)
    const drawn = await picture(page)
    assert.deepEqual(drawn.nodes.map((node) => node.label).sort(), [...line.map((d) => d.nameofstation), 'plc-main'].sort())
    assert.deepEqual(drawn.nodes.filter((node) => node.outside).map((node) => node.label), ['plc-main'])
    // Four cables both ends report, drawn once each; the controller's only by the first device.
    assert.deepEqual(drawn.links.sort(), ['', '', '', '', 'link-one-sided'])
    assert.equal(
      (await page.textContent('.topology-summary')).trim(),
      '5 devices, 5 cables, 1 seen by one end only, 1 neighbour not in the scan',
    )
    assert.deepEqual(
      await page.$$eval('.topology-unread li', (items) => items.map((item) => item.textContent.trim())),
      [`${devices[5].nameofstation}: No IP address`, `${devices[6].nameofstation}: Read topology failed: No response received`],
    )
    assert.deepEqual((await u.calls('read_topology')).map((call) => call.args.ip).sort(), [...line, devices[6]].map((d) => d.ip).sort())
    assert.ok((await u.calls('read_topology')).every((call) => call.args.interface === 'eth-lab'))

    // Selecting a device shows its ports and neighbours and flashes its LED.
    await page.click(`.node-box[aria-label="${line[2].nameofstation}"]`)
    const ports = await page.$$eval('.topology-ports > li', (items) => items.map((item) => item.textContent.replace(/\s+/g, ' ').trim()))
    assert.deepEqual(ports, [
      `port-001 (link up) → ${line[1].nameofstation}/port-002 ${line[1].mac}`,
      `port-002 (link up) → ${line[3].nameofstation}/port-001 ${line[3].mac}`,
    ])
    await u.queue('flash_led', { resolve: 'Code 00: Set successful' })
    await page.click('.topology-selected .plan-flash-button')
    await waitFor(async () => (await page.textContent('.topology-selected .plan-flash-outcome')) === 'The LED is flashing', 'the flash')
    assert.deepEqual((await u.calls('flash_led')).map((call) => call.args), [{ interface: 'eth-lab', mac: line[2].mac }])
    await u.shot('60-topology-line')

    // Zoom and pan from the keyboard only change the view's transform.
    const transform = () => page.getAttribute('.topology-view', 'transform')
    const before = await transform()
    await page.focus('.topology-frame')
    await page.keyboard.press('+')
    const zoomed = await transform()
    assert.notEqual(zoomed, before)
    await page.keyboard.press('ArrowLeft')
    assert.notEqual(await transform(), zoomed)
    await page.keyboard.press('0')
    assert.equal(await transform(), before)
    await page.click('.topology-close')
    await page.waitForSelector('.topology-view-box', { state: 'detached' })
  })

  test('topology: a ring of 20 read eight at a time with progress; one port that stays silent about its cable', async (u) => {
    const { page } = u
    const devices = makeDevices(20)
    const answers = cabling(devices, true)
    answers[devices[7].ip].resolve.ports[1].peers = []
    const deferred = Object.fromEntries(devices.map((device) => [device.ip, { defer: true }]))
    await openView(u, devices, deferred)
    await waitFor(async () => (await page.evaluate(() => window.__fake.pendingCount('read_topology'))) === 8, 'eight in flight')
    assert.equal((await page.textContent('.topology-progress')).trim(), '0 of 20')
    // Answered oldest first: each answer lets one more read start, never more than eight in flight.
    for (let i = 0; i < 20; i += 1) {
      const calls = await waitFor(async () => {
        const list = await u.calls('read_topology')
        return list.length > i && list
      }, `read ${i + 1}`)
      await u.settle('read_topology', answers[calls[i].args.ip])
      assert.ok((await page.evaluate(() => window.__fake.pendingCount('read_topology'))) <= 8)
      if (i === 2) await waitFor(async () => (await page.textContent('.topology-progress')).trim() === '3 of 20', 'progress')
    }
    await waitDrawn(page)
    const drawn = await picture(page)
    assert.equal(drawn.nodes.length, 20)
    assert.equal(drawn.links.length, 20)
    assert.deepEqual(drawn.links.filter((link) => link !== ''), ['link-one-sided'])
    assert.equal((await page.textContent('.topology-summary')).trim(), '20 devices, 20 cables, 1 seen by one end only')
    await u.shot('61-topology-ring')
  })

  test('topology: Cancel starts no new read; the devices not read are listed', async (u) => {
    const { page } = u
    const devices = makeDevices(12)
    await openView(u, devices, Object.fromEntries(devices.map((device) => [device.ip, { defer: true }])))
    await waitFor(async () => (await page.evaluate(() => window.__fake.pendingCount('read_topology'))) === 8, 'eight in flight')
    assert.equal(await page.evaluate(() => document.activeElement?.textContent.trim()), 'Cancel')
    await page.keyboard.press('Enter')
    const answers = cabling(devices, false)
    for (const call of await u.calls('read_topology')) await u.settle('read_topology', answers[call.args.ip])
    await waitDrawn(page)
    assert.equal((await u.calls('read_topology')).length, 8)
    assert.deepEqual(
      await page.$$eval('.topology-unread li', (items) => items.map((item) => item.textContent.trim())),
      devices.slice(8).map((device) => `${device.nameofstation}: Not read`),
    )
  })

  test('topology: the plan check marks matching, swapped, wrong and missing cables', async (u) => {
    const { page } = u
    const line = makeDevices(5)
    await openView(u, line, cabling(line, false))
    await waitDrawn(page)
    const name = (i) => line[i].nameofstation
    const plan = [
      'Name;IP address;Netmask;Gateway;Port 1 neighbour;Port 2 neighbour',
      // As cabled.
      `${name(0)};${line[0].ip};255.255.255.0;0.0.0.0;;${name(1)}/port-001`,
      // Same two devices, other ports.
      `${name(1)};${line[1].ip};255.255.255.0;0.0.0.0;${name(0)}/port-001;`,
      // Another device on this port.
      `${name(2)};${line[2].ip};255.255.255.0;0.0.0.0;;${name(4)}/port-001`,
      // Nothing on this port.
      `${name(4)};${line[4].ip};255.255.255.0;0.0.0.0;;${name(0)}/port-001`,
      // Not a neighbour text.
      `${name(3)};${line[3].ip};255.255.255.0;0.0.0.0;nobody;`,
    ].join('\r\n')
    await page.setInputFiles('.topology-plan-input', { name: 'cabling.csv', mimeType: 'text/csv', buffer: Buffer.from(plan) })
    await page.waitForSelector('.topology-check-list li')
    assert.deepEqual(
      await page.$$eval('.topology-check-list li', (items) => items.map((item) => item.textContent.replace(/\s+/g, ' ').trim())),
      [
        `Matching: ${name(0)}/port-002 → ${name(1)}/port-001`,
        `Swapped: ${name(1)}/port-001 → ${name(0)}/port-001 (sees ${name(0)}/port-002)`,
        `Wrong: ${name(2)}/port-002 → ${name(4)}/port-001 (sees ${name(3)}/port-001)`,
        `Missing: ${name(4)}/port-002 → ${name(0)}/port-001`,
      ],
    )
    assert.equal((await page.textContent('.topology-check .topology-note')).trim(), 'Matching: 1, Swapped: 1, Wrong: 1, Missing: 1')
    assert.deepEqual(await page.$$eval('.topology-plan-messages li', (items) => items.map((item) => item.textContent)), [
      'Line 6: Port 1 neighbour is not "<station name>/<port name>"',
    ])
    // The picture: the 0-1 cable is both matching and swapped (the worse is drawn), 2-3 wrong,
    // a dotted line for the missing 4-0 cable.
    assert.deepEqual((await picture(page)).links.sort(), ['', '', 'link-missing', 'link-swapped', 'link-wrong'])
    await u.shot('62-topology-plan')

    // A plan without the neighbour columns has nothing to check.
    await page.setInputFiles('.topology-plan-input', {
      name: 'names.csv',
      mimeType: 'text/csv',
      buffer: Buffer.from(`Name;IP address;Netmask;Gateway\r\n${name(0)};1.2.3.4;255.0.0.0;0.0.0.0`),
    })
    await waitFor(async () => (await page.textContent('.topology-plan-problem'))?.includes('Port 1 neighbour'), 'the refusal')
  })

  test('topology: SVG and CSV exports; hostile names escaped and formula-guarded; axe audit', async (u) => {
    const { page } = u
    const line = makeDevices(3)
    line[0].nameofstation = '=cmd|calc'
    line[1].nameofstation = '<b>x</b>&\u202eevil'
    const answers = cabling(line, false)
    answers[line[2].ip].resolve.ports[1].peers = [{ port_id: '@x', chassis_id: '"><script>1</script>', mac: '02:00:00:00:00:09' }]
    await openView(u, line, answers)
    await waitDrawn(page)
    assert.equal(await page.locator('.topology-view-box script, .topology-view-box b').count(), 0)

    const svg = await download(page, '.topology-export-svg')
    assert.match(svg.name, /^profinet-topology-eth-lab-\d{8}-\d{6}\.svg$/)
    assert.ok(svg.text.includes('&lt;b&gt;x&lt;/b&gt;&amp;\u202eevil'))
    assert.ok(!svg.text.includes('<script') && !svg.text.includes('<b>'))
    const parsed = await page.evaluate((text) => {
      const doc = new DOMParser().parseFromString(text, 'image/svg+xml')
      return {
        error: doc.querySelector('parsererror') !== null,
        boxes: doc.querySelectorAll('g > title').length,
        texts: [...doc.querySelectorAll('g > title')].map((t) => t.textContent),
      }
    }, svg.text)
    assert.equal(parsed.error, false)
    assert.deepEqual(parsed.texts.sort(), [...line.map((d) => d.nameofstation), '"><script>1</script>'].sort())

    const csv = await download(page, '.topology-export-csv')
    assert.match(csv.name, /^profinet-topology-links-eth-lab-\d{8}-\d{6}\.csv$/)
    const rows = csv.text.replace(/^\uFEFF/, '').trimEnd().split('\r\n')
    assert.equal(rows[0], 'Station,Port,Neighbour,Neighbour port,Neighbour MAC address,Reported by')
    assert.ok(rows.includes(`"'=cmd|calc",port-002,<b>x</b>&\u202eevil,port-001,${line[1].mac},Both ends`), rows.join('\n'))
    assert.ok(rows.includes(`${line[2].nameofstation},port-002,"""><script>1</script>","'@x",02:00:00:00:00:09,One end`), rows.join('\n'))

    await page.click(`.node-box[aria-label="${line[1].nameofstation}"]`)
    await page.addScriptTag({ path: join(WEB_ROOT, 'node_modules', 'axe-core', 'axe.min.js') })
    await page.waitForTimeout(300)
    const violations = await page.evaluate(async () => (await window.axe.run('.modal-container')).violations)
    assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`), [])
  })
}
