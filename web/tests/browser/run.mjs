// Browser tests: the built page in Debian's Chromium with a fake native bridge.
// Prints "N passed, N failed" and exits non-zero when a test fails.
import assert from 'node:assert/strict'
import { mkdirSync, readdirSync, rmSync } from 'node:fs'
import { join } from 'node:path'
import { OUTPUT, WEB_ROOT, buildIfNeeded, fakeBridgeScript, launchBrowser, makeDevices, startServer } from './harness.mjs'
import { registerIdentificationTests } from './identification.mjs'
import { registerActionTests } from './actions.mjs'
import { registerKeyboardTests } from './keyboard.mjs'
import { registerWatchTests } from './watch.mjs'
import { registerTopologyTests } from './topology.mjs'

const INTERFACES = [
  { name: 'enp0s31f6', description: '', mac: '3c:52:82:00:00:01', ips: ['192.168.0.10/24'] },
  { name: 'eth-lab', description: 'Lab network', mac: null, ips: [] },
]
const SCAN_FAILED = 'Failed to scan devices. Please run the app with admin privileges.'
const MISSING_INTERFACE = 'Please select an interface first to start the scan'

const tests = []
const test = (name, fn, options = {}) => tests.push({ name, fn, options })

// ---- helpers ---------------------------------------------------------------------

async function waitFor(check, what, timeout = 5000) {
  const end = Date.now() + timeout
  let last
  for (;;) {
    try {
      const value = await check()
      if (value) return value
    } catch (error) {
      last = error
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`)
    await new Promise((done) => setTimeout(done, 25))
  }
}

function ui(page) {
  const fake = (fn, ...args) => page.evaluate(fn, args)
  const self = {
    page,
    queue: (cmd, outcome) => fake(([c, o]) => window.__fake.queue(c, o), cmd, outcome),
    settle: (cmd, outcome) => fake(([c, o]) => window.__fake.settle(c, o), cmd, outcome),
    calls: (cmd) => fake(([c]) => window.__fake.calls(c), cmd),
    state: () => page.evaluate(() => window.__fake.state),
    rowTexts: () =>
      page.$$eval('.device-row', (rows) =>
        rows.map((row) => [...row.querySelectorAll('td')].slice(0, 6).map((cell) => cell.textContent)),
      ),
    column: async (index) => (await self.rowTexts()).map((row) => row[index]),
    summary: () => page.textContent('.page-summary'),
    pageField: () => page.inputValue('.page-input'),
    pageTotal: () => page.textContent('.page-total'),
    scanButton: () => page.locator('.header .scan-button'),
    async chooseInterface(label) {
      await page.click('.interface-select .dropdown')
      await page.click(`.interface-select .dropdown-option:text-is("${label}")`)
    },
    async scan(devices) {
      await self.queue('scan_devices', { resolve: devices })
      await self.scanButton().click()
      await waitFor(async () => (await self.scanButton().textContent()).trim() === 'Start Scan', 'scan end')
    },
    async open(devices, label = 'Lab network') {
      await self.chooseInterface(label)
      await self.scan(devices)
    },
    async header(title) {
      await page.click(`.header-action-button:has(.header-title:text-is("${title}"))`)
    },
    async goToPage(n) {
      await page.fill('.page-input', String(n))
    },
    async setPageSize(size) {
      await page.click('.pagination-container .dropdown')
      await page.click(`.pagination-container .dropdown-option:text-is("${size}")`)
    },
    async configure(rowIndex) {
      await page.locator('.device-row').nth(rowIndex).locator('.configure-button').click()
      await page.waitForSelector('.modal-container.container-big')
    },
    field: (label) => page.locator(`.input-container:has(.input-label:text-is("${label}")) input`),
    fieldLabelled: (label) =>
      page.locator('.input-container').filter({ has: page.locator('.input-label', { hasText: label }) }).locator('input'),
    promptText: () => page.textContent('.prompt-text'),
    async waitPrompt() {
      await page.waitForSelector('.container-small .prompt-text')
      await page.waitForTimeout(250)
    },
    async shot(name) {
      await page.waitForTimeout(600)
      await page.screenshot({ path: join(OUTPUT, `${name}.png`) })
    },
  }
  return self
}

const labelled = (u, label) =>
  u.page.locator('.input-container').filter({ has: u.page.locator(`.input-label:text-is("${label}")`) }).locator('input')

// ---- tests ---------------------------------------------------------------------------

test('empty screen: interfaces listed, no rows, paging at rest', async (u) => {
  const { page } = u
  assert.equal(await page.title(), 'Quillora PROFINET Scanner')
  assert.equal(await page.textContent('.devices-header'), 'PROFINET devices')
  assert.equal((await page.textContent('.interface-select .dropdown-text')).trim(), 'Select interface')
  assert.equal(await page.locator('.device-row').count(), 0)
  assert.deepEqual(
    await page.$$eval('th', (cells) => cells.map((cell) => cell.textContent.trim())),
    ['MAC address', 'Name', 'IP address', 'Netmask', 'Gateway', 'Device family', 'Actions'],
  )
  assert.equal(await u.summary(), 'Showing 1-10 of 0 devices')
  assert.equal(await u.pageField(), '1')
  assert.equal(await u.pageTotal(), ' of 1')
  assert.equal(await page.locator('.pagination-button:disabled').count(), 4)
  assert.equal((await u.calls('get_interfaces')).length, 1)
  await page.click('.interface-select .dropdown')
  assert.deepEqual(
    await page.$$eval('.interface-select .dropdown-option', (items) => items.map((item) => item.textContent.trim())),
    ['enp0s31f6', 'Lab network'],
  )
  await page.click('.devices-header')
  await u.shot('01-empty-screen')
})

test('no interfaces: select disabled, scan only shows the missing-interface hint', async (u) => {
  const { page } = u
  const box = page.locator('.interface-select .dropdown')
  assert.equal((await box.textContent()).trim(), '-- No options available --')
  assert.match(await box.getAttribute('class'), /dropdown-disabled/)
  await box.click({ force: true })
  assert.equal(await page.locator('.dropdown-list').count(), 0)
  // The press without an interface is not a click outside: an open list stays open.
  await page.click('.pagination-container .dropdown')
  await u.scanButton().click()
  await page.waitForSelector('.interface-select .error-hint')
  assert.equal(await page.locator('.pagination-container .dropdown-list').count(), 1)
  await page.click('.devices-header')
  assert.equal(await page.locator('.pagination-container .dropdown-list').count(), 0)
  assert.equal((await u.calls('scan_devices')).length, 0)
}, { interfaces: 'reject' })

test('scan without an interface: hint, no command; choosing one clears it; the name is sent', async (u) => {
  const { page } = u
  await u.scanButton().click()
  const hint = page.locator('.interface-select .error-hint')
  await hint.waitFor()
  assert.equal((await hint.textContent()).trim(), MISSING_INTERFACE)
  assert.match(await page.getAttribute('.interface-select .dropdown', 'class'), /dropdown-error/)
  assert.equal((await u.calls('scan_devices')).length, 0)
  await u.shot('02-select-error-hint')
  // The hint follows the pointer while the error lasts; a click elsewhere hides it.
  await page.hover('.interface-select .dropdown')
  await page.mouse.move(600, 600)
  await page.waitForSelector('.error-hint', { state: 'detached' })
  await page.hover('.interface-select .dropdown')
  await page.waitForSelector('.error-hint')
  await page.mouse.move(600, 600)
  await page.waitForSelector('.error-hint', { state: 'detached' })
  await page.hover('.interface-select .dropdown')
  await page.waitForSelector('.error-hint')
  await page.click('.devices-header')
  await page.waitForSelector('.error-hint', { state: 'detached' })
  await u.chooseInterface('enp0s31f6')
  assert.equal(await page.locator('.dropdown-error').count(), 0)
  await page.hover('.interface-select .dropdown')
  assert.equal(await page.locator('.error-hint').count(), 0)
  await u.scan(makeDevices(2))
  assert.deepEqual((await u.calls('scan_devices')).map((call) => call.args), [{ interface: 'enp0s31f6' }])
})

test('successful scan: button states, old rows kept while scanning, second scan replaces', async (u) => {
  const { page } = u
  await u.open(makeDevices(3))
  assert.equal(await page.locator('.device-row').count(), 3)
  assert.equal(await u.summary(), 'Showing 1-10 of 3 devices')
  await u.shot('03-filled-table')
  await u.queue('scan_devices', { defer: true })
  await u.scanButton().click()
  assert.equal((await u.scanButton().textContent()).trim(), 'Scanning...')
  assert.ok(await u.scanButton().isDisabled())
  assert.equal(await page.locator('.device-row').count(), 3)
  const second = [makeDevices(1, 7)[0], makeDevices(1, 1)[0]]
  await u.settle('scan_devices', { resolve: second })
  await waitFor(async () => (await u.scanButton().textContent()).trim() === 'Start Scan', 'idle button')
  assert.ok(await u.scanButton().isEnabled())
  assert.deepEqual(await u.column(1), ['station-007', 'station-001'])
  assert.equal(await u.summary(), 'Showing 1-10 of 2 devices')
  await u.scan([makeDevices(1)[0]])
  assert.equal(await u.summary(), 'Showing 1-10 of 1 device')
})

test('failed scan after a successful one: error prompt, empty table, page 1', async (u) => {
  const { page } = u
  await u.open(makeDevices(25))
  await u.goToPage(3)
  await u.queue('scan_devices', { reject: 'Scan failed: capture device busy' })
  await u.scanButton().click()
  await u.waitPrompt()
  assert.equal(await u.promptText(), SCAN_FAILED)
  assert.equal(await page.textContent('.container-small .title'), 'PROFINET Scanner')
  assert.equal(await page.locator('.device-row').count(), 0)
  assert.equal(await u.pageField(), '1')
  // No device chosen yet: Cancel and OK, both closing.
  assert.deepEqual(
    await page.$$eval('.prompt-footer button', (buttons) => buttons.map((button) => button.textContent.trim())),
    ['Cancel', 'OK'],
  )
  assert.equal(await page.locator('.prompt-icon[aria-label="icon x-circle"]').count(), 1)
  await u.shot('08-error-prompt-scan')
  await page.click('.prompt-footer .scan-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
})

test('search: every field, both cases, page reset, collapsing restores all', async (u) => {
  const { page } = u
  const devices = makeDevices(30)
  devices[4].gateway = '10.0.0.1'
  devices[4].ip = '10.0.0.5'
  devices[4].netmask = '255.0.0.0'
  devices[12].mac = '00:1b:1b:AB:CD:EF'
  await u.open(devices)
  await u.goToPage(3)
  assert.equal(await u.pageField(), '3')
  await page.click('.toggle-search-button')
  await page.waitForTimeout(550)
  assert.equal(await page.$eval('.search-input', (input) => input.getBoundingClientRect().width), 180)
  await page.type('.search-input', '1')
  assert.equal(await u.pageField(), '1')
  await page.fill('.search-input', '10.0.0')
  assert.deepEqual(await u.column(1), ['station-004'])
  await page.fill('.search-input', '192.168')
  assert.equal(await u.summary(), 'Showing 1-10 of 29 devices')
  await page.fill('.search-input', 'ab:cd')
  assert.deepEqual(await u.column(1), ['station-012'])
  await page.fill('.search-input', 'STATION-02')
  assert.deepEqual(await u.column(1), devices.slice(20, 30).map((device) => device.nameofstation))
  await page.fill('.search-input', 'ET 200')
  assert.equal(await u.summary(), 'Showing 1-10 of 12 devices')
  await page.fill('.search-input', ' ET 200')
  assert.equal(await u.summary(), 'Showing 1-10 of 0 devices')
  await page.fill('.search-input', 'station')
  await u.goToPage(2)
  await page.click('.toggle-search-button')
  await page.waitForTimeout(550)
  assert.equal(await page.inputValue('.search-input'), '')
  assert.equal(await page.$eval('.search-input', (input) => input.getBoundingClientRect().width), 0)
  assert.equal(await u.summary(), 'Showing 1-10 of 30 devices')
  assert.equal(await u.pageField(), '1')
  // A new scan also returns to page 1.
  await u.goToPage(3)
  await u.scan(devices)
  assert.equal(await u.pageField(), '1')
})

test('sort cycle: asc, desc, scan order; another column starts at asc; code units', async (u) => {
  const { page } = u
  const base = makeDevices(4)
  const names = ['b', 'B', 'aa', 'a']
  const devices = base.map((device, i) => ({ ...device, nameofstation: names[i] }))
  devices[0].ip = '10.0.0.10'
  devices[1].ip = '9.0.0.1'
  devices[2].ip = '192.168.0.5'
  devices[3].ip = '192.168.0.10'
  await u.open(devices)
  const upper = () =>
    page.$eval('.header-action-button:has(.header-title:text-is("Name")) .sort-up', (path) => path.getAttribute('fill'))
  const lower = () =>
    page.$eval('.header-action-button:has(.header-title:text-is("Name")) .sort-down', (path) => path.getAttribute('fill'))
  await u.header('Name')
  assert.deepEqual(await u.column(1), ['B', 'a', 'b', 'aa'])
  assert.deepEqual([await upper(), await lower()], ['#012562', '#999999'])
  await u.header('Name')
  assert.deepEqual(await u.column(1), ['aa', 'b', 'a', 'B'])
  assert.deepEqual([await upper(), await lower()], ['#999999', '#012562'])
  await u.header('Name')
  assert.deepEqual(await u.column(1), names)
  assert.deepEqual([await upper(), await lower()], ['#999999', '#999999'])
  await u.header('Name')
  assert.deepEqual(await u.column(1), ['B', 'a', 'b', 'aa'])
  await u.header('Name')
  await u.header('IP address')
  assert.deepEqual(await u.column(2), ['9.0.0.1', '10.0.0.10', '192.168.0.5', '192.168.0.10'])
  assert.deepEqual([await upper(), await lower()], ['#999999', '#999999'])
})

test('family filter: counts, checked boxes, search drop-out, icon colour, page kept', async (u) => {
  const { page } = u
  await u.open(makeDevices(30))
  const icon = () =>
    page.$eval('.header-action-button:has(.header-title:text-is("Device family")) rect', (rect) =>
      rect.getAttribute('fill'),
    )
  const popup = page.locator('.filter-pop-up')
  const heading = () => popup.locator('.filter-heading').textContent()
  const listed = () =>
    popup.locator('.checkbox-container').evaluateAll((rows) =>
      rows.map((row) => `${row.querySelector('.checkbox-label').textContent} ${row.querySelector('.counter').textContent}`),
    )
  const box = (value) => popup.locator(`.checkbox-container:has(.checkbox-label:text-is("${value}"))`)
  await u.goToPage(3)
  assert.equal(await icon(), '#999999')
  await u.header('Device family')
  assert.deepEqual(await listed(), ['S7-1500 (6)', 'ET 200SP (6)', 'IM 155-6 (6)', 'SCALANCE X (6)', 'ET 200MP (6)'])
  assert.equal((await heading()).trim(), 'Filters')
  await box('ET 200SP').click()
  await box('SCALANCE X').click()
  assert.equal((await heading()).trim(), 'Filters (2)')
  await u.shot('04-filter-pop-up')
  await popup.locator('.apply-filter-button').click()
  await popup.waitFor({ state: 'detached' })
  assert.equal(await icon(), '#012562')
  // 12 rows left: page 3 shows nothing until the user moves back.
  assert.equal(await u.pageField(), '3')
  assert.equal(await page.locator('.device-row').count(), 0)
  await page.click('.first-page')
  assert.deepEqual([...new Set(await u.column(5))], ['ET 200SP', 'SCALANCE X'])
  // Reopening shows the applied filter; unchecking updates the count at once.
  await u.header('Device family')
  assert.equal((await heading()).trim(), 'Filters (2)')
  await box('ET 200SP').click()
  assert.equal((await heading()).trim(), 'Filters (1)')
  // A search text rebuilds the list and resets the boxes to the applied filter.
  await popup.locator('.search-input').fill('scal')
  assert.deepEqual(await listed(), ['SCALANCE X (6)'])
  await popup.locator('.search-input').fill('et 200')
  assert.deepEqual(await listed(), ['ET 200SP (6)', 'ET 200MP (6)'])
  assert.equal((await heading()).trim(), 'Filters (1)')
  await popup.locator('.search-input').press('Enter')
  await popup.waitFor({ state: 'detached' })
  assert.deepEqual([...new Set(await u.column(5))], ['ET 200SP'])
  // Unchecking everything and applying removes the filter.
  await u.header('Device family')
  await box('ET 200SP').click()
  await popup.locator('.apply-filter-button').click()
  assert.equal(await icon(), '#999999')
  assert.equal(await u.summary(), 'Showing 1-10 of 30 devices')
  // The header toggles the pop-up.
  await u.header('Device family')
  await u.header('Device family')
  assert.equal(await popup.count(), 0)
})

test('paging: 25 devices on page 3, page size 25 on page 3 of 30', async (u) => {
  const { page } = u
  await u.open(makeDevices(25))
  await page.click('.next-page')
  await page.click('.next-page')
  assert.equal(await u.summary(), 'Showing 21-30 of 25 devices')
  assert.equal(await page.locator('.device-row').count(), 5)
  assert.ok(await page.locator('.next-page').isDisabled())
  assert.ok(await page.locator('.last-page').isDisabled())
  await u.scan(makeDevices(30))
  await page.click('.last-page')
  assert.equal(await u.pageField(), '3')
  await u.setPageSize('25')
  assert.equal(await u.pageField(), '3')
  assert.equal(await u.pageTotal(), ' of 2')
  assert.equal(await page.locator('.device-row').count(), 0)
  assert.equal(await u.summary(), 'Showing 51-75 of 30 devices')
  assert.ok(await page.locator('.next-page').isEnabled())
  await page.click('.next-page')
  assert.equal(await u.pageField(), '3')
  assert.ok(await page.locator('.last-page').isDisabled())
  await page.click('.previous-page')
  assert.equal(await u.pageField(), '2')
  assert.equal(await page.locator('.device-row').count(), 5)
  await page.click('.first-page')
  assert.equal(await u.summary(), 'Showing 1-25 of 30 devices')
  assert.equal((await page.textContent('.pagination-container .dropdown-text')).trim(), '25')
})

test('page field: digits only, 0 and empty ignored, too large goes to the last page', async (u) => {
  const { page } = u
  await u.open(makeDevices(30))
  const cases = [
    ['99', '3', '3'],
    ['2a', '2a', '3'],
    ['-1', '-1', '3'],
    ['0', '0', '3'],
    ['', '', '3'],
    ['02', '2', '2'],
    ['1', '1', '1'],
  ]
  for (const [typed, shown, pageShown] of cases) {
    await page.fill('.page-input', typed)
    assert.equal(await u.pageField(), shown, `field after typing "${typed}"`)
    const first = (await u.column(1))[0]
    assert.equal(first, `station-${String((Number(pageShown) - 1) * 10).padStart(3, '0')}`, `rows after "${typed}"`)
  }
  await page.fill('.page-input', '2b')
  await page.click('.next-page')
  assert.equal(await u.pageField(), '2')
})

test('dialog: read-only fields, required fields, validation keeps the edits', async (u) => {
  const { page } = u
  await u.open(makeDevices(3))
  await u.configure(1)
  const device = makeDevices(3)[1]
  assert.equal(await page.textContent('.modal-title'), `"${device.mac}" Device configuration`)
  const mac = labelled(u, 'MAC Address')
  const family = labelled(u, 'Family')
  assert.equal(await mac.inputValue(), device.mac)
  assert.ok(!(await mac.isEditable()))
  assert.ok(!(await family.isEditable()))
  assert.match(await family.getAttribute('class'), /read-only/)
  assert.deepEqual(
    await page.$$eval('.input-container .input-label', (labels) => labels.map((label) => label.textContent)),
    ['MAC Address', 'Name', 'IP Address *', 'Netmask *', 'Gateway *', 'Family'],
  )
  await u.shot('05-dialog')
  await labelled(u, 'Name').fill('plc-renamed')
  await labelled(u, 'IP Address').fill('')
  await labelled(u, 'Gateway').fill('   ')
  await page.click('.save-button')
  await u.waitPrompt()
  assert.equal(await u.promptText(), 'Missing required fields')
  assert.equal(await page.locator('.container-big').count(), 0)
  assert.equal((await u.calls('set_name_and_ip_configuration')).length, 0)
  await page.click('.prompt-footer button:text-is("Back to configuration")')
  await page.waitForSelector('.container-big')
  assert.equal(await labelled(u, 'IP Address').inputValue(), '')
  assert.equal(await labelled(u, 'Name').inputValue(), 'plc-renamed')
  assert.equal(await labelled(u, 'Gateway').inputValue(), '   ')
  // Cancel, then another row: that row's values, earlier edits gone.
  await page.click('.modal-footer .cancel-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
  await u.configure(2)
  assert.equal(await labelled(u, 'Name').inputValue(), makeDevices(3)[2].nameofstation)
  await page.click('.modal-header .close-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
})

test('save: the call carries the edits, success updates the first matching row in place', async (u) => {
  const { page } = u
  const devices = makeDevices(12)
  devices.push({ ...devices[3] })
  await u.open(devices)
  await u.header('Name')
  await u.header('Name')
  await page.click('.toggle-search-button')
  await page.fill('.search-input', 'station-00')
  const before = await u.rowTexts()
  const rowIndex = before.findIndex((row) => row[1] === 'station-003')
  await u.configure(rowIndex)
  await labelled(u, 'Name').fill('')
  await labelled(u, 'IP Address').fill('10.1.2.3')
  await labelled(u, 'Netmask').fill('255.255.0.0')
  await labelled(u, 'Gateway').fill('10.1.0.1')
  await u.queue('set_name_and_ip_configuration', { resolve: 'Set successful' })
  await page.click('.save-button')
  await u.waitPrompt()
  assert.equal(await u.promptText(), 'Device configuration saved successfully')
  assert.equal(await page.locator('.prompt-icon[aria-label="icon success"]').count(), 1)
  assert.deepEqual(
    await page.$$eval('.prompt-footer button', (buttons) => buttons.map((button) => button.textContent.trim())),
    ['OK'],
  )
  await u.shot('06-success-prompt')
  assert.deepEqual((await u.calls('set_name_and_ip_configuration')).map((call) => call.args), [
    { interface: 'eth-lab', mac: devices[3].mac, name: '', ip: '10.1.2.3', netmask: '255.255.0.0', gateway: '10.1.0.1' },
  ])
  await page.click('.prompt-footer .confirm-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
  // Search "station-00" no longer matches the renamed device; search its MAC.
  await page.fill('.search-input', devices[3].mac)
  // Sorted descending by name the renamed (now empty) name goes last; in scan order the
  // first of the two rows is the one that changed.
  assert.deepEqual((await u.rowTexts()).map((row) => row[1]), ['station-003', ''])
  await u.header('Name')
  assert.deepEqual(await u.rowTexts(), [
    [devices[3].mac, '', '10.1.2.3', '255.255.0.0', '10.1.0.1', devices[3].family],
    Object.values(devices[3]),
  ])
})

test('refusal shown word for word; Back to configuration keeps the edits; row unchanged', async (u) => {
  const { page } = u
  const devices = makeDevices(3)
  await u.open(devices)
  await u.configure(0)
  await labelled(u, 'Name').fill('port-001')
  const refusal = 'Code 03: Suboption not supported   <b>&amp;</b>'
  await u.queue('set_name_and_ip_configuration', { resolve: refusal })
  await page.click('.save-button')
  await u.waitPrompt()
  assert.equal(await u.promptText(), refusal)
  assert.equal(await page.locator('.prompt-icon[aria-label="icon x-circle"]').count(), 1)
  await u.shot('07-error-prompt')
  assert.deepEqual((await u.rowTexts())[0], Object.values(devices[0]))
  await page.click('.prompt-footer button:text-is("Back to configuration")')
  await page.waitForSelector('.container-big')
  assert.equal(await labelled(u, 'Name').inputValue(), 'port-001')
  // A rejected call gets the page's own text.
  await u.queue('set_name_and_ip_configuration', { reject: 'Device operation timed out' })
  await page.click('.save-button')
  await u.waitPrompt()
  assert.equal(await u.promptText(), 'Failed to save device configuration')
  await page.click('.prompt-footer .cancel-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
  // With a device chosen, a failed scan offers the way back to it.
  await u.queue('scan_devices', { reject: 'Scan failed: x' })
  await u.scanButton().click()
  await u.waitPrompt()
  await page.click('.prompt-footer button:text-is("Back to configuration")')
  await page.waitForSelector('.container-big')
  assert.equal(await labelled(u, 'Name').inputValue(), 'port-001')
  assert.equal(await page.textContent('.modal-title'), `"${devices[0].mac}" Device configuration`)
})

test('a closed dialog still gets its prompt; Saving... disables the save button', async (u) => {
  const { page } = u
  await u.open(makeDevices(2))
  await u.configure(0)
  await u.queue('set_name_and_ip_configuration', { defer: true })
  await page.click('.save-button')
  assert.equal((await page.textContent('.save-button')).trim(), 'Saving...')
  assert.ok(await page.locator('.save-button').isDisabled())
  await page.click('.modal-footer .cancel-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
  await u.configure(1)
  assert.ok(await page.locator('.save-button').isDisabled())
  await page.click('.modal-header .close-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
  await u.settle('set_name_and_ip_configuration', { resolve: 'Code 06: In operation, SET not possible' })
  await u.waitPrompt()
  assert.equal(await u.promptText(), 'Code 06: In operation, SET not possible')
})

test('markup from devices is shown as text and runs nothing', async (u) => {
  const { page } = u
  const payload = '<img src=x onerror=alert(1)>'
  const devices = makeDevices(2)
  devices[0].nameofstation = payload
  devices[0].family = '<script>window.__ran=1</script>'
  devices[1].gateway = '<svg onload=alert(2)>'
  let dialogs = 0
  page.on('dialog', (dialog) => {
    dialogs += 1
    dialog.dismiss().catch(() => {})
  })
  await u.open(devices)
  assert.equal((await u.rowTexts())[0][1], payload)
  assert.equal((await u.rowTexts())[1][4], '<svg onload=alert(2)>')
  await u.header('Device family')
  assert.equal(await page.textContent('.filter-pop-up .checkbox-label >> nth=0'), devices[0].family)
  await u.header('Device family')
  await u.configure(0)
  assert.equal(await labelled(u, 'Name').inputValue(), payload)
  await u.queue('set_name_and_ip_configuration', { resolve: payload })
  await page.click('.save-button')
  await u.waitPrompt()
  assert.equal(await u.promptText(), payload)
  await page.waitForTimeout(300)
  assert.equal(await page.locator('main img:not(.edit-icon)').count(), 0)
  assert.equal(await page.locator('.modal-overlay img').count(), 0)
  assert.equal(await page.evaluate(() => window.__ran), undefined)
  assert.equal((await u.state()).alerts, 0)
  assert.equal(dialogs, 0)
})

test('export: what the table lists, every page, as CSV and JSON; disabled when empty or scanning', async (u) => {
  const { page } = u
  const exportButton = page.locator('button[aria-label="Export device list"]')
  const save = async (format) => {
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      (async () => {
        await exportButton.click()
        await page.click(`[role="menu"] [role="menuitem"]:text-is("${format}")`)
      })(),
    ])
    const chunks = []
    for await (const chunk of await download.createReadStream()) chunks.push(chunk)
    return { name: download.suggestedFilename(), bytes: Buffer.concat(chunks) }
  }
  assert.ok(await exportButton.isDisabled())
  assert.equal(await exportButton.getAttribute('title'), 'Export device list')

  const devices = makeDevices(30)
  devices[2].nameofstation = '=HYPERLINK("http://x","ok")'
  devices[7].nameofstation = 'Pumpe "Süd", Halle 2'
  await u.open(devices)
  await page.click('.toggle-search-button')
  await page.fill('.search-input', '255.255.255.0')
  await u.header('Device family')
  await page.click('.filter-pop-up .checkbox-container:has-text("S7-1500")')
  await page.click('.filter-pop-up .checkbox-container:has-text("IM 155-6")')
  await page.click('.apply-filter-button')
  await u.header('Name')
  await u.header('Name')
  const listed = devices
    .filter((device) => ['S7-1500', 'IM 155-6'].includes(device.family))
    .sort((a, b) => a.nameofstation.length - b.nameofstation.length || (a.nameofstation < b.nameofstation ? -1 : 1))
    .reverse()
  assert.equal(listed.length, 12)
  assert.equal(await page.locator('.device-row').count(), 10)

  const csv = await save('CSV')
  assert.match(csv.name, /^profinet-devices-eth-lab-\d{8}-\d{6}\.csv$/)
  assert.deepEqual([...csv.bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf])
  const lines = csv.bytes.toString('utf8').slice(1).split('\r\n')
  assert.equal(lines[0], 'MAC address,Name,IP address,Netmask,Gateway,Device family')
  assert.equal(lines.length, listed.length + 2)
  assert.equal(lines.at(-1), '')
  assert.deepEqual(
    lines.slice(1, -1).map((line) => line.split(',')[0]),
    listed.map((device) => device.mac),
  )
  assert.ok(lines.includes(`${devices[2].mac},"'=HYPERLINK(""http://x"",""ok"")",192.168.0.3,255.255.255.0,192.168.0.254,IM 155-6`))
  assert.ok(lines.includes(`${devices[7].mac},"Pumpe ""Süd"", Halle 2",192.168.0.8,255.255.255.0,192.168.0.254,IM 155-6`))

  const json = await save('JSON')
  assert.match(json.name, /^profinet-devices-eth-lab-\d{8}-\d{6}\.json$/)
  assert.equal(json.bytes.toString('utf8'), JSON.stringify(listed, null, 2) + '\n')

  // Keyboard: the menu opens on its first entry, arrows move, Escape returns to the button.
  await exportButton.focus()
  await page.keyboard.press('Enter')
  assert.equal(await exportButton.getAttribute('aria-expanded'), 'true')
  assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'CSV')
  await page.keyboard.press('ArrowDown')
  assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'JSON')
  await u.shot('20-export-menu')
  await page.keyboard.press('ArrowDown')
  assert.equal(await page.evaluate(() => document.activeElement.textContent.trim()), 'CSV')
  await page.keyboard.press('Escape')
  assert.equal(await page.locator('[role="menu"]').count(), 0)
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Export device list')

  await u.queue('scan_devices', { defer: true })
  await u.scanButton().click()
  assert.ok(await exportButton.isDisabled())
  await u.settle('scan_devices', { resolve: makeDevices(1, 1) })
  await waitFor(async () => (await u.scanButton().textContent()).trim() === 'Start Scan', 'idle button')
  assert.ok(await exportButton.isDisabled(), 'no device of the new scan passes the family filter')
  await page.fill('.search-input', 'no such device')
  assert.ok(await exportButton.isDisabled())

  // A save the shell could not write: its reason reaches the user as plain text.
  await page.evaluate(() =>
    window.dispatchEvent(
      new CustomEvent('qlr-save-failed', { detail: { name: 'list<b>.csv', reason: 'Read-only file system' } }),
    ),
  )
  await u.waitPrompt()
  assert.equal(await page.textContent('.container-small .title'), 'PROFINET Scanner')
  assert.equal(await u.promptText(), 'Failed to save list<b>.csv: Read-only file system')
})

test('title bar: drag, double click, and the three window controls', async (u) => {
  const { page } = u
  const windowCalls = async () => (await u.state()).calls.filter((call) => call.cmd.startsWith('window.'))
  const bar = await page.locator('.title-bar').boundingBox()
  await page.mouse.click(bar.x + 600, bar.y + 20)
  await page.mouse.dblclick(bar.x + 700, bar.y + 20)
  await page.mouse.click(bar.x + 600, bar.y + 20, { button: 'right' })
  await page.click('.logo')
  await waitFor(async () => (await u.state()).maximized === true, 'maximized by the double click')
  await page.click('img[alt="Minimize button"]')
  await page.click('img[alt="Maximize button"]')
  await waitFor(async () => (await u.state()).maximized === false, 'restored')
  await page.click('img[alt="Maximize button"]')
  await waitFor(async () => (await u.state()).maximized === true, 'maximized')
  await page.click('img[alt="Close button"]')
  await waitFor(async () => (await windowCalls()).some((call) => call.cmd === 'window.close'), 'close')
  const calls = await windowCalls()
  assert.deepEqual(
    calls.map((call) => call.cmd),
    [
      'window.start_dragging',
      'window.start_dragging',
      'window.toggle_maximize',
      'window.minimize',
      'window.is_maximized',
      'window.unmaximize',
      'window.is_maximized',
      'window.maximize',
      'window.close',
    ],
  )
  assert.ok(calls.every((call) => JSON.stringify(call.args) === '{}'))
  assert.equal(await page.getAttribute('.logo', 'alt'), 'Quillora PROFINET Scanner')
})

// ---- plan import ---------------------------------------------------------------------

const PLAN_HEADER = '\uFEFFMAC address;Name;IP address;Netmask;Gateway\r\n'
const planFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') })

async function importPlan(u, name, text) {
  await u.page.setInputFiles('.plan-file-input', planFile(name, text))
}

// Accessibility audit of the plan view as it is now (axe-core), failing on any violation.
async function audit(page, what) {
  await page.addScriptTag({ path: join(WEB_ROOT, 'node_modules', 'axe-core', 'axe.min.js') })
  await page.waitForTimeout(300)
  const violations = await page.evaluate(async () => (await window.axe.run('.plan-view')).violations)
  assert.deepEqual(violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`), [], what)
}

const planStatuses = (page) => page.$$eval('.plan-row .plan-status .cell-text', (cells) => cells.map((c) => c.textContent))

test('plan: a file that is not a plan gets one message naming the line; nothing opens', async (u) => {
  const { page } = u
  await u.open(makeDevices(3))
  await importPlan(u, 'list.csv', 'MAC address;Name;IP address;Netmask\r\nx;y;z;w\r\n')
  await u.waitPrompt()
  assert.equal(await u.promptText(), '"list.csv" is not a plan. Line 1: the header row has no column "Gateway"')
  await u.shot('plan-00-refused')
  assert.deepEqual(await page.$$eval('.container-small .modal-footer button', (b) => b.map((x) => x.textContent.trim())), ['Cancel', 'OK'])
  await page.click('.container-small .modal-footer .scan-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
  assert.equal(await page.locator('.plan-view').count(), 0)
  assert.equal((await u.calls('set_name_and_ip_configuration')).length, 0)
})

test('plan: preview, assignment, apply four at a time with progress, verdicts, retry, report', async (u) => {
  const { page } = u
  const devices = makeDevices(8)
  await u.open(devices)
  const rows = devices.slice(0, 6).map((d, i) => `${d.mac.toUpperCase()};plan-${i};10.1.0.${i + 1};255.255.255.0;10.1.0.254`)
  rows[5] = `${devices[5].mac};${devices[5].nameofstation};${devices[5].ip};${devices[5].netmask};${devices[5].gateway}` // unchanged
  rows.push(';<b>plan-x</b>;10.1.0.99;255.255.255.0;10.1.0.254') // invalid name: shown as text
  await importPlan(u, 'line-1.csv', PLAN_HEADER + rows.join('\r\n'))
  await page.waitForSelector('.plan-view')
  assert.equal(await page.textContent('.modal-title'), 'Plan "line-1.csv"')
  assert.match(await page.textContent('.plan-messages'), /Line 8: the name "\u2068<b>plan-x<\/b>\u2069" is not a valid name of station/)
  assert.equal(await page.locator('.plan-view b').count(), 0)
  assert.ok(await page.locator('.plan-apply').isDisabled())
  await u.shot('plan-01-errors')

  // The corrected file: the last row has no MAC address and is assigned by hand.
  rows[6] = ';plan-x;10.1.0.99;255.255.255.0;10.1.0.254'
  await page.click('.modal-footer .cancel-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
  await importPlan(u, 'line-1.csv', PLAN_HEADER + rows.join('\r\n'))
  await page.waitForSelector('.plan-view')
  assert.equal(await page.textContent('.plan-summary'), '7 plan rows, 5 to change, 1 unchanged, 1 unmatched')
  assert.deepEqual(await planStatuses(page), ['Will change', 'Will change', 'Will change', 'Will change', 'Will change', 'Unchanged', 'No device assigned'])
  const first = page.locator('.plan-row').first()
  assert.deepEqual(await first.locator('.plan-field.changed .after').allTextContents(), ['plan-0', '10.1.0.1', '10.1.0.254'])
  // One picker, for the row being assigned; each part of an option's label isolated.
  assert.equal(await page.locator('.plan-assign').count(), 0)
  await page.click('.plan-row:last-child .plan-pick-button')
  assert.deepEqual(
    await page.$$eval('.plan-row:last-child .plan-assign option', (o) => o.map((x) => [x.value, x.textContent])),
    [['', 'No device'], ...[devices[6], devices[7]].map((d) => [d.mac, `\u2068${d.mac}\u2069 \u2068${d.nameofstation}\u2069 \u2068${d.ip}\u2069`])],
  )
  assert.equal(await page.evaluate(() => document.activeElement.className), 'plan-assign')
  await page.selectOption('.plan-row:last-child .plan-assign', devices[7].mac)
  assert.equal(await page.locator('.plan-assign').count(), 0)
  // Flash LED finds a device on the rail: from a row, and from the devices not in the plan.
  await u.queue('flash_led', { defer: true })
  await page.click('.plan-row:last-child .plan-flash-button')
  assert.equal(await page.textContent('.plan-row:last-child .plan-flash-outcome'), '')
  assert.ok(await page.locator('.plan-row:last-child .plan-flash-button').isDisabled())
  await u.settle('flash_led', { resolve: 'Code 00: Set successful' })
  await waitFor(async () => (await page.textContent('.plan-row:last-child .plan-flash-outcome')) === 'The LED is flashing', 'flash outcome')
  await u.queue('flash_led', { resolve: 'No response received' })
  await page.click('.plan-spare .plan-flash-button')
  await waitFor(async () => (await page.textContent('.plan-spare .plan-flash-outcome')) === 'No response received', 'flash verdict')
  await u.queue('flash_led', { reject: 'Flash LED timeout after 10 seconds' })
  await page.click('.plan-spare .plan-flash-button')
  await waitFor(async () => (await page.textContent('.plan-spare .plan-flash-outcome')) === 'Flash LED failed', 'flash failure')
  assert.deepEqual((await u.calls('flash_led')).map((call) => call.args), [
    { interface: 'eth-lab', mac: devices[7].mac },
    { interface: 'eth-lab', mac: devices[6].mac },
    { interface: 'eth-lab', mac: devices[6].mac },
  ])
  assert.equal(await page.textContent('.plan-summary'), '7 plan rows, 6 to change, 1 unchanged, 0 unmatched')
  assert.equal((await page.textContent('.plan-apply')).trim(), 'Apply 6 changes')
  assert.equal((await u.calls('set_name_and_ip_configuration')).length, 0)
  await u.shot('plan-02-preview')
  await audit(page, 'the plan preview')

  for (let i = 0; i < 6; i += 1) await u.queue('set_name_and_ip_configuration', { defer: true })
  await page.click('.plan-apply')
  await waitFor(async () => (await u.calls('set_name_and_ip_configuration')).length === 4, 'four Sets')
  assert.equal(await page.textContent('.progress-count'), '0 of 6')
  assert.match(await page.textContent('.progress-current'), /^Applying to 00:1b:1b:00:00:03 \(plan-3\)$/)
  assert.deepEqual((await u.calls('set_name_and_ip_configuration'))[0].args, {
    interface: 'eth-lab', mac: devices[0].mac, name: 'plan-0', ip: '10.1.0.1', netmask: '255.255.255.0', gateway: '10.1.0.254',
  })
  await u.settle('set_name_and_ip_configuration', { resolve: 'Set successful' })
  await u.settle('set_name_and_ip_configuration', { resolve: 'Failed to set name of the station' })
  await waitFor(async () => (await page.textContent('.progress-count')) === '2 of 6', 'progress')
  assert.equal((await u.calls('set_name_and_ip_configuration')).length, 6)
  assert.deepEqual((await planStatuses(page)).slice(0, 3), ['Set successful', 'Failed to set name of the station', 'Sending...'])
  // The preview's counts stay those seen before the run, though the table behind changes.
  assert.equal(await page.textContent('.plan-summary'), '7 plan rows, 6 to change, 1 unchanged, 0 unmatched')
  await u.shot('plan-03-running')
  await u.settle('set_name_and_ip_configuration', { reject: 'Set timeout after 10 seconds' })
  for (let i = 0; i < 3; i += 1) await u.settle('set_name_and_ip_configuration', { resolve: 'Set successful' })
  await waitFor(async () => (await page.textContent('.plan-summary')).startsWith('Changed'), 'the report')
  assert.equal(await page.textContent('.plan-summary'), 'Changed: 4, unchanged: 1, failed: 2, unmatched: 0')
  assert.deepEqual(await planStatuses(page), ['Set successful', 'Failed to set name of the station', 'Failed to save device configuration', 'Set successful', 'Set successful', 'Unchanged', 'Set successful'])
  // Confirmed devices show their new values in the table at once.
  assert.deepEqual((await u.column(1)).slice(0, 3), ['plan-0', 'station-001', 'station-002'])
  await u.shot('plan-04-report')

  await u.queue('set_name_and_ip_configuration', { resolve: 'Set successful' })
  await page.click('.plan-row:nth-child(2) .retry-button')
  await waitFor(async () => (await planStatuses(page))[1] === 'Set successful', 'the retry')
  assert.equal((await u.calls('set_name_and_ip_configuration')).at(-1).args.mac, devices[1].mac)
  assert.equal(await page.textContent('.plan-summary'), 'Changed: 5, unchanged: 1, failed: 1, unmatched: 0')
  assert.equal(await page.locator('.retry-button').count(), 1)

  // The report goes out through the export's save path, as the export's CSV.
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('.plan-export')])
  assert.match(download.suggestedFilename(), /^profinet-plan-report-eth-lab-\d{8}-\d{6}\.csv$/)
  const chunks = []
  for await (const chunk of await download.createReadStream()) chunks.push(chunk)
  const lines = Buffer.concat(chunks).toString('utf8').split('\r\n')
  assert.equal(lines[0], '\uFEFFPlan row,MAC address,Result,Verdict,Name before,Name after,IP address before,IP address after,Netmask before,Netmask after,Gateway before,Gateway after')
  assert.equal(lines[2], `Line 3,${devices[1].mac},Changed,Set successful,station-001,plan-1,192.168.0.2,10.1.0.2,255.255.255.0,255.255.255.0,192.168.0.254,10.1.0.254`)
  assert.equal(lines[3], `Line 4,${devices[2].mac},Failed,Failed to save device configuration,station-002,plan-2,192.168.0.3,10.1.0.3,255.255.255.0,255.255.255.0,192.168.0.254,10.1.0.254`)
  assert.equal(lines[8], `,${devices[6].mac},Not in the plan,,station-006,,192.168.0.7,,255.255.255.0,,192.168.0.254,`)
  assert.equal(lines.length, 10)
  await audit(page, 'the plan report')
})

test('plan: the page behind the plan view is inert; focus starts inside; Escape closes it', async (u) => {
  const { page } = u
  const devices = makeDevices(3)
  await u.open(devices)
  await importPlan(u, 'line-3.csv', PLAN_HEADER + `${devices[0].mac};new-0;10.3.0.1;255.255.0.0;0.0.0.0`)
  await page.waitForSelector('.plan-view')
  await page.waitForTimeout(300)
  assert.equal(await page.evaluate(() => document.querySelector('main').inert), true)
  assert.equal(await page.evaluate(() => document.activeElement?.closest('.modal-container') !== null), true)
  await page.keyboard.press('Escape')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
  assert.equal(await page.evaluate(() => document.querySelector('main').inert), false)
  assert.equal((await u.calls('set_name_and_ip_configuration')).length, 0)
})

test('plan: Cancel stops new Sets; those in flight report', async (u) => {
  const { page } = u
  const devices = makeDevices(10)
  await u.open(devices)
  const rows = devices.map((d, i) => `${d.mac};new-${i};10.2.0.${i + 1};255.255.0.0;0.0.0.0`)
  for (let i = 0; i < 10; i += 1) await u.queue('set_name_and_ip_configuration', { defer: true })
  await importPlan(u, 'line-2.csv', PLAN_HEADER + rows.join('\n'))
  await page.click('.plan-apply')
  await waitFor(async () => (await u.calls('set_name_and_ip_configuration')).length === 4, 'four Sets')
  await page.click('.plan-cancel')
  assert.match(await page.textContent('.progress-current'), /^Cancelling/)
  for (let i = 0; i < 4; i += 1) await u.settle('set_name_and_ip_configuration', { resolve: 'Set successful' })
  await waitFor(async () => (await page.textContent('.plan-summary')).startsWith('Changed'), 'the report')
  assert.equal((await u.calls('set_name_and_ip_configuration')).length, 4)
  assert.equal(await page.textContent('.plan-summary'), 'Changed: 4, unchanged: 0, failed: 0, unmatched: 0, not sent: 6')
  assert.equal(await page.textContent('.progress-count'), '4 of 10')
})

registerKeyboardTests(test)
registerIdentificationTests(test)
registerActionTests(test, { waitFor, importPlan, PLAN_HEADER })
registerWatchTests(test, { waitFor, importPlan, PLAN_HEADER })
registerTopologyTests(test, { waitFor })

// ---- runner ----------------------------------------------------------------------------


// ---- device details, actions and duplicates --------------------------------------------

const detailsOf = (device, extra = {}) => ({
  mac: device.mac,
  nameofstation: device.nameofstation,
  family: device.family,
  ip: device.ip,
  netmask: device.netmask,
  gateway: device.gateway,
  ip_origin: 'manual',
  ip_conflict: false,
  vendor_id: 42,
  device_id: 0x0313,
  roles: ['io-device'],
  instance: 1,
  options: [[1, 2], [5, 3]],
  ...extra,
})
const detailLines = (page) =>
  page.$$eval('.details-list dt, .details-list dd', (cells) => cells.map((cell) => cell.textContent.trim()))

test('details: read when the dialog opens, shown read-only; saving does not wait; unavailable is quiet', async (u) => {
  const { page } = u
  const devices = makeDevices(3)
  await u.open(devices)
  await u.queue('get_device_details', { defer: true })
  await u.configure(1)
  assert.equal((await page.textContent('.details-status')).trim(), 'Reading device details...')
  assert.deepEqual((await u.calls('get_device_details')).map((call) => call.args), [
    { interface: 'eth-lab', mac: devices[1].mac },
  ])
  // Saving goes ahead while the details are still on their way.
  await u.queue('set_name_and_ip_configuration', { defer: true })
  await page.click('.save-button')
  assert.equal((await u.calls('set_name_and_ip_configuration')).length, 1)
  await u.settle('get_device_details', {
    resolve: detailsOf(devices[1], { ip_origin: 'dhcp', ip_conflict: true, roles: ['io-device', 'io-controller'] }),
  })
  await page.waitForSelector('.details-list')
  assert.deepEqual(await detailLines(page), [
    'Vendor ID', '0x002A', 'Device ID', '0x0313', 'Role', 'IO-Device, IO-Controller', 'IP address', 'Set by DHCP',
  ])
  assert.equal(
    (await page.textContent('.details-conflict')).trim(),
    'The device reports an IP address conflict',
  )
  assert.equal(await page.locator('.device-details input').count(), 0)
  await u.shot('08-device-details')
  await u.settle('set_name_and_ip_configuration', { resolve: 'Set successful' })
  await u.waitPrompt()
  await page.click('.prompt-footer .confirm-button')
  await page.waitForSelector('.modal-overlay', { state: 'detached' })
  // A device that does not answer: a quiet line in the dialog, no prompt.
  await u.queue('get_device_details', { reject: 'No response received' })
  await u.configure(2)
  await waitFor(async () => (await page.textContent('.details-status'))?.trim() === 'Device details unavailable', 'unavailable')
  assert.equal(await page.locator('.container-small').count(), 0)
  assert.equal(await page.locator('.details-conflict').count(), 0)
})

test('flash LED: working while it runs, the outcome beside the button, and again', async (u) => {
  const { page } = u
  const devices = makeDevices(2)
  await u.open(devices)
  await u.configure(0)
  await u.queue('flash_led', { defer: true })
  await page.click('.flash-button')
  assert.equal((await page.textContent('.flash-button')).trim(), 'Flashing...')
  assert.ok(await page.locator('.flash-button').isDisabled())
  await u.settle('flash_led', { resolve: 'Code 00: Set successful' })
  await waitFor(async () => (await page.textContent('.flash-outcome')) === 'The LED is flashing', 'flash outcome')
  assert.equal((await page.textContent('.flash-button')).trim(), 'Flash LED')
  assert.equal(await page.locator('.container-small').count(), 0)
  const hostile = '<img src=x onerror=alert(1)>'
  await u.queue('flash_led', { resolve: hostile })
  await page.click('.flash-button')
  await waitFor(async () => (await page.textContent('.flash-outcome')) === hostile, 'refusal shown as text')
  await u.queue('flash_led', { reject: 'Flash LED timeout after 10 seconds' })
  await page.click('.flash-button')
  await waitFor(async () => (await page.textContent('.flash-outcome')) === 'Flash LED failed', 'failure')
  assert.deepEqual((await u.calls('flash_led')).map((call) => call.args), Array(3).fill({
    interface: 'eth-lab', mac: devices[0].mac,
  }))
  assert.equal(await page.locator('.modal-overlay img').count(), 0)
  assert.equal((await u.state()).alerts, 0)
})

test('reset to factory: confirmation names the MAC; confirmed, the row and dialog show the device afterwards', async (u) => {
  const { page } = u
  const devices = makeDevices(3)
  await u.open(devices)
  await u.queue('get_device_details', { resolve: detailsOf(devices[1]) })
  await u.configure(1)
  await page.click('.reset-button')
  await u.waitPrompt()
  assert.equal(await page.textContent('.container-small .title'), 'PROFINET Scanner')
  assert.equal(
    await u.promptText(),
    `Reset ${devices[1].mac} to factory settings? Its name of station and IP address will be erased. ` +
      'A device without ResetToFactory may reset all of its settings.',
  )
  assert.equal((await u.calls('reset_to_factory')).length, 0)
  await u.shot('09-reset-confirmation')
  // Cancel goes back to the dialog with nothing sent.
  await page.click('.prompt-footer .cancel-button')
  await page.waitForSelector('.container-big')
  assert.equal((await u.calls('reset_to_factory')).length, 0)
  await labelled(u, 'Netmask').fill('255.0.0.0')
  await page.click('.reset-button')
  await u.waitPrompt()
  await u.queue('reset_to_factory', { defer: true })
  const fresh = detailsOf(devices[1], { nameofstation: '', ip: '0.0.0.0', netmask: '0.0.0.0', gateway: '0.0.0.0', ip_origin: 'none' })
  await u.queue('get_device_details', { resolve: fresh })
  await page.click('.prompt-footer .confirm-reset-button')
  await page.waitForSelector('.container-big')
  assert.equal((await page.textContent('.reset-button')).trim(), 'Resetting...')
  assert.deepEqual((await u.calls('reset_to_factory')).map((call) => call.args), [
    { interface: 'eth-lab', mac: devices[1].mac },
  ])
  await u.settle('reset_to_factory', { resolve: 'Code 00: Set successful' })
  await waitFor(async () => (await page.textContent('.reset-outcome')) === 'Reset to factory settings done', 'reset outcome')
  await waitFor(async () => (await labelled(u, 'IP Address').inputValue()) === '0.0.0.0', 'dialog updated')
  assert.equal(await labelled(u, 'Name').inputValue(), '')
  assert.equal(await labelled(u, 'Netmask').inputValue(), '0.0.0.0')
  assert.equal(await labelled(u, 'MAC Address').inputValue(), devices[1].mac)
  assert.equal((await detailLines(page))[7], 'Not set')
  assert.deepEqual((await u.rowTexts())[1], [devices[1].mac, '', '0.0.0.0', '0.0.0.0', '0.0.0.0', devices[1].family])
  assert.deepEqual((await u.rowTexts())[0], Object.values(devices[0]))
  // A refusal is shown beside the button and changes nothing.
  await page.click('.reset-button')
  await u.waitPrompt()
  await u.queue('reset_to_factory', { resolve: 'Code 06: In operation, SET not possible' })
  await page.click('.prompt-footer .confirm-reset-button')
  await waitFor(async () => (await page.textContent('.reset-outcome')) === 'Code 06: In operation, SET not possible', 'refusal')
  assert.equal((await u.calls('get_device_details')).length, 2)
})

test('duplicates: markers on a shared name and a shared IP, text, search and sort unchanged', async (u) => {
  const { page } = u
  const devices = makeDevices(5)
  devices[3].nameofstation = devices[0].nameofstation
  devices[4].ip = devices[1].ip
  devices.push({ ...devices[2] }) // the same device twice: no marker
  await u.open(devices)
  const markers = () =>
    page.$$eval('.device-row', (rows) =>
      rows.map((row) => [...row.querySelectorAll('.duplicate-marker')].map((marker) => marker.getAttribute('title'))),
    )
  assert.deepEqual(await markers(), [
    [`Name also used by ${devices[3].mac}`],
    [`IP address also used by ${devices[4].mac}`],
    [],
    [`Name also used by ${devices[0].mac}`],
    [`IP address also used by ${devices[1].mac}`],
    [],
  ])
  assert.deepEqual(await u.rowTexts(), devices.map((device) => Object.values(device)))
  await u.shot('10-duplicates')
  // A search that hides one holder keeps the other's marker; the marker is not searched.
  await page.click('.toggle-search-button')
  await page.fill('.search-input', devices[0].mac)
  assert.deepEqual(await markers(), [[`Name also used by ${devices[3].mac}`]])
  await page.fill('.search-input', 'also used')
  assert.equal((await u.rowTexts()).length, 0)
  await page.fill('.search-input', '')
  await u.header('Name')
  assert.deepEqual((await u.column(1)), devices.map((d) => d.nameofstation).sort())
})

async function main() {
  buildIfNeeded()
  mkdirSync(OUTPUT, { recursive: true })
  for (const name of readdirSync(OUTPUT)) if (name.startsWith('failed-')) rmSync(join(OUTPUT, name))
  const only = process.argv[2]
  const server = await startServer()
  const browser = await launchBrowser()
  let passed = 0
  let failed = 0
  try {
    for (const { name, fn, options } of tests) {
      if (only && !name.includes(only)) continue
      const page = await browser.context.newPage()
      const errors = []
      page.on('pageerror', (error) => errors.push(error.message))
      page.on('console', (message) => {
        if (message.type() === 'error' || message.type() === 'warning') errors.push(message.text())
      })
      await page.addInitScript(fakeBridgeScript, {
        interfaces: options.interfaces === 'reject' ? [] : INTERFACES,
      })
      if (options.interfaces === 'reject') {
        await page.addInitScript(() => window.__fake.queue('get_interfaces', { reject: 'no interfaces' }))
      }
      const started = Date.now()
      try {
        await page.goto(server.url)
        await page.waitForSelector('.devices-header')
        await page.evaluate(() => document.fonts.ready)
        await fn(ui(page))
        const state = await page.evaluate(() => window.__fake.state)
        assert.equal(state.cloneErrors, 0, 'a message could not be cloned (reactive proxy sent?)')
        assert.deepEqual(errors, [], 'page errors or warnings')
        passed += 1
        console.log(`ok   ${name} (${Date.now() - started} ms)`)
      } catch (error) {
        failed += 1
        console.log(`FAIL ${name}\n     ${String(error.stack || error).split('\n').slice(0, 12).join('\n     ')}`)
        const slug = name.replace(/[^a-z0-9]+/gi, '-').slice(0, 40)
        await page.screenshot({ path: join(OUTPUT, `failed-${slug}.png`) }).catch(() => {})
      } finally {
        await page.close()
      }
    }
  } finally {
    await browser.close()
    await server.close()
  }
  console.log(`${passed} passed, ${failed} failed`)
  process.exitCode = failed > 0 ? 1 : 0
}

main().catch((error) => {
  console.error(error)
  console.log('0 passed, 1 failed')
  process.exit(1)
})
