// Browser tests of the watch of the link: the Watch toggle, the table following the events with
// silent devices marked, the event log and its export, and "Name as they appear".
// registerWatchTests(test, helpers) adds them to the runner in run.mjs.
import assert from 'node:assert/strict'
import { makeDevices } from './harness.mjs'

const push = (page, detail) =>
  page.evaluate((d) => window.dispatchEvent(new CustomEvent('qlr-watch', { detail: d })), detail)
const appeared = (device, watch = 1) => ({ watch, event: { event: 'appeared', time: '2026-12-16T15:04:05.007Z', device } })

export function registerWatchTests(test, { waitFor, importPlan, PLAN_HEADER }) {
  const watchButton = (page) => page.locator('.watch-button')
  const pressed = async (page) => watchButton(page).getAttribute('aria-pressed')

  async function startWatch(u, watch = 1) {
    await u.queue('watch_devices', { resolve: { watch } })
    await watchButton(u.page).click()
    await waitFor(async () => (await pressed(u.page)) === 'true', 'watching')
  }

  test('watch: toggled beside Start Scan; the table follows the link and marks silent devices in words', async (u) => {
    const { page } = u
    const devices = makeDevices(3)
    await u.open([devices[2]])
    await startWatch(u)
    assert.deepEqual((await u.calls('watch_devices')).map((call) => call.args), [{ interface: 'eth-lab' }])
    assert.ok(await u.scanButton().isDisabled(), 'no scan by hand while watching')
    assert.equal(await page.locator('.device-row').count(), 0, 'the watch starts from an empty list')

    await push(page, appeared(devices[0]))
    await push(page, appeared({ ...devices[1], nameofstation: '' }))
    await push(page, appeared(devices[2], 7)) // another watch's message
    await push(page, {
      watch: 1,
      event: { event: 'changed', time: 't', device: { ...devices[0], ip: '10.9.9.9' }, before: devices[0] },
    })
    await push(page, { watch: 1, event: { event: 'silent', time: 't', device: { ...devices[1], nameofstation: '' } } })
    await waitFor(async () => (await page.locator('.silent-marker').count()) === 1, 'the silent mark')
    const rows = await u.rowTexts()
    assert.deepEqual(rows.map((row) => row[0]), [devices[0].mac, `${devices[1].mac}Silent`])
    assert.equal(rows[0][2], '10.9.9.9')
    assert.match(await page.locator('.device-row').nth(1).getAttribute('class'), /device-silent/)
    await u.shot('watch-01-following')

    // The dialog works while watching, and the device coming back loses its mark.
    await u.configure(0)
    assert.equal(await u.field('IP Address').inputValue(), '10.9.9.9')
    await page.keyboard.press('Escape')
    await page.waitForSelector('.modal-overlay', { state: 'detached' })
    await push(page, appeared({ ...devices[1], nameofstation: '' }))
    await waitFor(async () => (await page.locator('.silent-marker').count()) === 0, 'the mark gone')

    // Stop: pressed until the watch has ended.
    await u.queue('stop_watch', { resolve: null })
    await watchButton(page).click()
    assert.equal((await u.calls('stop_watch')).length, 1)
    await push(page, { watch: 1, end: null })
    await waitFor(async () => (await pressed(page)) === 'false', 'watch off')
    assert.equal((await watchButton(page).textContent()).trim(), 'Watch')
    assert.ok(!(await u.scanButton().isDisabled()))
    assert.equal(await page.locator('.device-row').count(), 2, 'the list stays as the watch left it')

    // A watch that fails ends with a message and leaves the toggle off.
    await startWatch(u, 2)
    await push(page, { watch: 2, end: 'Scan failed: quillora-dcp ended: killed by signal 9 (SIGKILL)' })
    await u.waitPrompt()
    assert.equal(await u.promptText(), 'The watch ended: Scan failed: quillora-dcp ended: killed by signal 9 (SIGKILL)')
    assert.equal(await pressed(page), 'false')
  })

  test('watch: without an interface only the hint shows; a refused start leaves it off', async (u) => {
    const { page } = u
    await watchButton(page).click()
    await page.waitForSelector('.interface-select .error-hint')
    assert.equal((await u.calls('watch_devices')).length, 0)
    await u.chooseInterface('Lab network')
    await u.queue('watch_devices', { reject: 'A watch is already running' })
    await watchButton(page).click()
    await u.waitPrompt()
    assert.equal(await u.promptText(), 'The watch ended: A watch is already running')
    assert.equal(await pressed(page), 'false')
  })

  test('watch: the event log shows each event as text and exports it as CSV with formulas guarded', async (u) => {
    const { page } = u
    const [device] = makeDevices(1)
    const hostile = { ...device, nameofstation: '=HYPERLINK("x")<b>\u202e' }
    await u.chooseInterface('Lab network')
    await startWatch(u)
    await page.click('.watch-log-button')
    assert.equal(await page.getAttribute('.watch-log-button', 'aria-expanded'), 'true')
    await push(page, appeared(hostile))
    await push(page, { watch: 1, event: { event: 'silent', time: '2026-12-16T15:04:20.000Z', device: hostile } })
    await waitFor(async () => (await page.locator('.watch-log-line').count()) === 2, 'two log lines')
    const lines = await page.$$eval('.watch-log-line', (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)))
    assert.deepEqual(lines, [
      ['2026-12-16T15:04:05.007Z', device.mac, hostile.nameofstation, 'Appeared'],
      ['2026-12-16T15:04:20.000Z', device.mac, hostile.nameofstation, 'Silent: no answer to three scans'],
    ])
    assert.equal(await page.locator('.watch-log b').count(), 0)
    assert.equal(await page.locator('.watch-log bdi').count(), 8)
    await u.shot('watch-02-log')
    const [file] = await Promise.all([page.waitForEvent('download'), page.click('.watch-log-export')])
    assert.match(file.suggestedFilename(), /^profinet-watch-log-eth-lab-\d{8}-\d{6}\.csv$/)
    const chunks = []
    for await (const chunk of await file.createReadStream()) chunks.push(chunk)
    const csv = Buffer.concat(chunks).toString('utf8')
    assert.equal(
      csv,
      '\ufeffTime,MAC address,Name,What happened\r\n' +
        `2026-12-16T15:04:05.007Z,${device.mac},"'=HYPERLINK(""x"")<b>\u202e",Appeared\r\n` +
        `2026-12-16T15:04:20.000Z,${device.mac},"'=HYPERLINK(""x"")<b>\u202e",Silent: no answer to three scans\r\n`,
    )

    // A new watch starts a new log.
    await u.queue('stop_watch', { resolve: null })
    await watchButton(page).click()
    await push(page, { watch: 1, end: null })
    await waitFor(async () => (await pressed(page)) === 'false', 'watch off')
    assert.equal(await page.locator('.watch-log-line').count(), 2, 'kept after the watch until the next')
    await startWatch(u, 2)
    assert.equal(await page.locator('.watch-log-line').count(), 0)
  })

  test('name as they appear: unnamed devices get plan rows in order, by MAC first; named ones are left alone', async (u) => {
    const { page } = u
    const devices = makeDevices(5).map((device, i) => (i < 4 ? { ...device, nameofstation: '' } : device))
    await u.chooseInterface('Lab network')
    const nameButton = page.locator('.name-as-they-appear')
    assert.ok(await nameButton.isDisabled(), 'no plan loaded')
    await startWatch(u)
    const rows = [
      ';first;10.1.0.1;255.255.255.0;0.0.0.0',
      `${devices[2].mac};own;10.1.0.3;255.255.255.0;0.0.0.0`,
      ';second;10.1.0.2;255.255.255.0;0.0.0.0',
      ';third;10.1.0.4;255.255.255.0;0.0.0.0',
    ]
    await importPlan(u, 'line-5.csv', PLAN_HEADER + rows.join('\r\n'))
    await page.waitForSelector('.plan-view')
    await page.click('.modal-footer .cancel-button:text-is("Close")')
    await page.waitForSelector('.modal-overlay', { state: 'detached' })
    await nameButton.click()
    assert.equal(await nameButton.getAttribute('aria-pressed'), 'true')
    for (let i = 0; i < 3; i += 1) await u.queue('set_name_and_ip_configuration', { resolve: 'Set successful' })

    await push(page, appeared(devices[4])) // has a name
    await push(page, appeared(devices[0]))
    await waitFor(async () => (await u.calls('set_name_and_ip_configuration')).length === 1, 'the first Set')
    await push(page, appeared(devices[2])) // its MAC is in the plan
    await waitFor(async () => (await u.calls('set_name_and_ip_configuration')).length === 2, 'the second Set')
    await push(page, appeared(devices[1]))
    await waitFor(async () => (await u.calls('set_name_and_ip_configuration')).length === 3, 'the third Set')
    const sets = (await u.calls('set_name_and_ip_configuration')).map((call) => [call.args.mac, call.args.name, call.args.ip])
    assert.deepEqual(sets, [
      [devices[0].mac, 'first', '10.1.0.1'],
      [devices[2].mac, 'own', '10.1.0.3'],
      [devices[1].mac, 'second', '10.1.0.2'],
    ])
    assert.ok((await u.calls('set_name_and_ip_configuration')).every((call) => call.args.interface === 'eth-lab'))
    await page.click('.watch-log-button')
    await waitFor(async () => (await page.locator('.watch-log-line:has-text("Named from plan line")').count()) === 3, 'log lines')
    assert.deepEqual(
      await page.$$eval('.watch-log-line', (lines) =>
        lines.filter((l) => l.textContent.includes('Named')).map((l) => [l.cells[1].textContent, l.cells[3].textContent]),
      ),
      [
        [devices[0].mac, 'Named from plan line 2: Set successful'],
        [devices[2].mac, 'Named from plan line 3: Set successful'],
        [devices[1].mac, 'Named from plan line 4: Set successful'],
      ],
    )
    // The table shows the names set, and the plan view the rows given.
    await waitFor(async () => (await u.column(1)).filter((name) => name !== '').length === 4, 'names in the table')
    await page.click('.show-plan-button')
    await page.waitForSelector('.plan-view')
    assert.deepEqual(await page.$$eval('.plan-row .plan-status .cell-text', (c) => c.map((x) => x.textContent)), [
      'Unchanged',
      'Unchanged',
      'Unchanged',
      'No device assigned',
    ])
    await u.shot('watch-03-named')
    await page.click('.modal-footer .cancel-button:text-is("Close")')
    await page.waitForSelector('.modal-overlay', { state: 'detached' })

    // Turned off: no further assignments.
    await nameButton.click()
    await push(page, appeared(devices[3]))
    await waitFor(async () => (await page.locator('.device-row').count()) === 5, 'the fifth device')
    await page.waitForTimeout(200)
    assert.equal((await u.calls('set_name_and_ip_configuration')).length, 3)
  })
}
