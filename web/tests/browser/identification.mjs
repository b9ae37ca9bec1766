// Browser tests of the identification (read_identification): the dialog's lines, the header's
// bulk read with its progress and Cancel, and the export's columns.
// registerIdentificationTests(test) adds them to the runner in run.mjs.
import assert from 'node:assert/strict'
import { makeDevices } from './harness.mjs'

// Waits until the element's text is `text`.
const waitForText = (page, selector, text) =>
  page.waitForFunction(
    ([s, t]) => document.querySelector(s)?.textContent.trim() === t,
    [selector, text],
    { timeout: 5000 },
  )
const waitForPending = (page, count) =>
  page.waitForFunction((n) => window.__fake.pendingCount('read_identification') === n, count, { timeout: 5000 })

const record = (n, extra = {}) => ({
  vendor_id: 1171,
  order_id: `6ES7 ${n}`,
  serial_number: `S-${n}`,
  hardware_revision: n,
  software_revision: `V2.1.${n}`,
  revision_counter: 0,
  profile_id: 0,
  profile_specific_type: 0,
  im_version: '1.1',
  im_supported: 0,
  tag_function: '',
  tag_location: '',
  installation_date: '',
  descriptor: '',
  ...extra,
})

const identificationLines = (page) =>
  page.$$eval('.identification-list dt, .identification-list dd', (cells) => cells.map((cell) => cell.textContent.trim()))
const statusText = async (page) => (await page.textContent('.identification-status'))?.trim()

async function download(page, format) {
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    (async () => {
      await page.click('button[aria-label="Export device list"]')
      await page.click(`[role="menu"] [role="menuitem"]:text-is("${format}")`)
    })(),
  ])
  const chunks = []
  for await (const chunk of await file.createReadStream()) chunks.push(chunk)
  return Buffer.concat(chunks).toString('utf8')
}

export function registerIdentificationTests(test) {
  test('identification: read when the dialog opens; lines as text; no address and failures say so', async (u) => {
    const { page } = u
    const devices = makeDevices(3)
    devices[2].ip = ''
    await u.open(devices)
    await u.queue('read_identification', { defer: true })
    await u.configure(1)
    assert.equal(await statusText(page), 'Reading identification...')
    assert.deepEqual((await u.calls('read_identification')).map((call) => call.args), [
      { interface: 'eth-lab', ip: devices[1].ip },
    ])
    const hostile = '<img src=x onerror=alert(1)>\u202eevil'
    await u.settle('read_identification', {
      resolve: record(3, { order_id: hostile, tag_function: 'Pump 4', descriptor: 'Hall 2' }),
    })
    await page.waitForSelector('.identification-list')
    assert.deepEqual(await identificationLines(page), [
      'Order number', hostile, 'Serial number', 'S-3', 'Hardware revision', '3', 'Firmware version', 'V2.1.3',
      'Function tag', 'Pump 4', 'Descriptor', 'Hall 2',
    ])
    assert.equal(await page.locator('.identification-list bdi').count(), 6)
    assert.equal(await page.locator('.modal-overlay img').count(), 0)
    await u.shot('30-identification')
    await page.keyboard.press('Escape')
    await page.waitForSelector('.modal-overlay', { state: 'detached' })

    await u.configure(2)
    assert.equal(await statusText(page), 'No IP address: the identification cannot be read')
    await page.keyboard.press('Escape')
    await page.waitForSelector('.modal-overlay', { state: 'detached' })

    await u.queue('read_identification', { reject: 'Read identification failed: No response received' })
    await u.configure(0)
    await waitForText(page, '.identification-status', 'Identification unavailable: Read identification failed: No response received')
    assert.equal((await u.calls('read_identification')).length, 2)
    assert.equal(await page.locator('.container-small').count(), 0)
    assert.equal((await u.state()).alerts, 0)
  })

  test('identification: the header reads every listed device with an address, eight at a time, progress and Cancel', async (u) => {
    const { page } = u
    const devices = makeDevices(14)
    devices[4].ip = ''
    devices[9].ip = '0.0.0.0'
    await u.open(devices)
    const tableBefore = await page.$$eval('table', (tables) => tables.map((table) => table.outerHTML))
    const button = page.locator('.read-identification-button')
    assert.equal(await button.getAttribute('aria-label'), 'Read identification')
    assert.equal(await button.getAttribute('title'), 'Read identification')
    for (let i = 0; i < 12; i += 1) await u.queue('read_identification', { defer: true })
    await button.click()
    await waitForText(page, '.identification-progress', '0 of 12')
    assert.equal(await page.evaluate(() => window.__fake.pendingCount('read_identification')), 8)
    assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'Cancel')
    for (let i = 0; i < 3; i += 1) await u.settle('read_identification', { resolve: record(i) })
    await waitForText(page, '.identification-progress', '3 of 12')
    await waitForPending(page, 8)
    await u.shot('31-identification-progress')
    await page.click('.cancel-identification-button')
    for (let i = 0; i < 8; i += 1) {
      await u.settle('read_identification', i === 0 ? { reject: 'Read identification failed: x' } : { resolve: record(10 + i) })
    }
    await page.waitForSelector('.read-identification-button')
    const calls = (await u.calls('read_identification')).map((call) => call.args)
    assert.equal(calls.length, 11)
    assert.ok(calls.every((args) => args.interface === 'eth-lab' && args.ip !== '' && args.ip !== '0.0.0.0'))
    assert.equal(await page.locator('.identification-progress').count(), 0)
    assert.deepEqual(await page.$$eval('table', (tables) => tables.map((table) => table.outerHTML)), tableBefore)

    // The export carries what was read, empty where it failed or was not read.
    const lines = (await download(page, 'CSV')).slice(1).split('\r\n')
    assert.equal(
      lines[0],
      'MAC address,Name,IP address,Netmask,Gateway,Device family,Order number,Serial number,' +
        'Hardware revision,Firmware version,Function tag,Location tag,Installation date,Descriptor',
    )
    const byMac = new Map(lines.slice(1, -1).map((line) => [line.split(',')[0], line.split(',').slice(6)]))
    const byIp = new Map(calls.map((args, i) => [args.ip, i]))
    const readMacs = devices.filter((device) => byIp.has(device.ip))
    assert.deepEqual(byMac.get(readMacs[0].mac), ['6ES7 0', 'S-0', '0', 'V2.1.0', '', '', '', ''])
    assert.deepEqual(byMac.get(devices[4].mac), ['', '', '', '', '', '', '', ''])
    const filled = [...byMac.values()].filter((values) => values[0] !== '').length
    assert.equal(filled, 10) // 11 reads, one failed
    const json = JSON.parse(await download(page, 'JSON'))
    assert.deepEqual(Object.keys(json[0]).slice(6), [
      'order_id', 'serial_number', 'hardware_revision', 'software_revision', 'tag_function', 'tag_location',
      'installation_date', 'descriptor',
    ])
    assert.equal(json.filter((entry) => entry.order_id !== '').length, 10)
  })
}
