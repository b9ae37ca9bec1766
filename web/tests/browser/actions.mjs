// Browser tests of actions that must act only where and as the engineer meant: the link a plan
// goes out on, where focus starts in confirmations, the save failure's own prompt, device texts
// that try to reorder the screen, big plans, duplicates a plan would create, and runs that stop.
// registerActionTests(test, helpers) adds them to the runner in run.mjs.
import assert from 'node:assert/strict'
import { makeDevices } from './harness.mjs'

export function registerActionTests(test, { waitFor, importPlan, PLAN_HEADER }) {
  const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent.trim() ?? '')
  const footerButtons = (page) =>
    page.$$eval('.container-small .modal-footer button', (buttons) => buttons.map((b) => b.textContent.trim()))

  test('a plan goes out on the interface its devices were scanned on, not the one chosen since', async (u) => {
    const { page } = u
    const devices = makeDevices(3)
    await u.open(devices, 'Lab network')
    await u.chooseInterface('enp0s31f6')
    await importPlan(u, 'line.csv', PLAN_HEADER + `${devices[0].mac};new-0;10.9.0.1;255.255.0.0;0.0.0.0`)
    await page.waitForSelector('.plan-view')
    await u.queue('flash_led', { resolve: 'Code 00: Set successful' })
    await page.click('.plan-row .plan-flash-button')
    await waitFor(async () => (await u.calls('flash_led')).length === 1, 'the flash')
    await u.queue('set_name_and_ip_configuration', { resolve: 'Set successful' })
    await page.click('.plan-apply')
    await waitFor(async () => (await page.textContent('.plan-summary')).startsWith('Changed'), 'the report')
    assert.equal((await u.calls('flash_led'))[0].args.interface, 'eth-lab')
    assert.equal((await u.calls('set_name_and_ip_configuration'))[0].args.interface, 'eth-lab')
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('.plan-export')])
    assert.match(download.suggestedFilename(), /^profinet-plan-report-eth-lab-/)
  })

  test('destructive and bulk confirmations start on Cancel; Escape and × on the reset go back to the dialog', async (u) => {
    const { page } = u
    const devices = makeDevices(2)
    await u.open(devices)
    await u.queue('get_device_details', { reject: 'No response received' })
    await u.configure(0)
    await page.click('.reset-button')
    await u.waitPrompt()
    assert.equal(await focusedText(page), 'Cancel')
    assert.equal(
      await u.promptText(),
      `Reset ${devices[0].mac} to factory settings? Its name of station and IP address will be erased. ` +
        'A device without ResetToFactory may reset all of its settings.',
    )
    await page.keyboard.press('Escape')
    await page.waitForSelector('.container-big .save-button')
    await page.waitForSelector('.container-small', { state: 'detached' })
    await page.click('.reset-button')
    await u.waitPrompt()
    await page.click('.container-small .prompt-close')
    await page.waitForSelector('.container-big .save-button')
    await page.waitForSelector('.container-small', { state: 'detached' })
    // Enter on the first focus is Cancel: nothing is erased.
    await page.click('.reset-button')
    await u.waitPrompt()
    await page.keyboard.press('Enter')
    await page.waitForSelector('.container-small', { state: 'detached' })
    assert.equal((await u.calls('reset_to_factory')).length, 0)
    await page.click('.container-big .close-button')
    await page.waitForSelector('.modal-overlay', { state: 'detached' })

    await importPlan(u, 'line.csv', PLAN_HEADER + `${devices[1].mac};new-1;10.9.0.2;255.255.0.0;0.0.0.0`)
    await page.waitForSelector('.plan-view')
    await page.waitForTimeout(300)
    assert.equal(await focusedText(page), 'Close')
    await page.keyboard.press('Enter')
    await page.waitForSelector('.plan-view', { state: 'detached' })
    assert.equal((await u.calls('set_name_and_ip_configuration')).length, 0)
  })

  test('a failed save has its own prompt with a plain OK, also after a device was opened and over the plan view', async (u) => {
    const { page } = u
    const devices = makeDevices(2)
    await u.open(devices)
    await u.queue('get_device_details', { reject: 'No response received' })
    await u.configure(0)
    await page.click('.container-big .close-button')
    await page.waitForSelector('.modal-overlay', { state: 'detached' })
    const saveFailed = () =>
      page.evaluate(() =>
        window.dispatchEvent(new CustomEvent('qlr-save-failed', { detail: { name: 'report.csv', reason: 'No space left on device' } })),
      )
    await saveFailed()
    await u.waitPrompt()
    assert.deepEqual(await footerButtons(page), ['OK'])
    assert.equal(await u.promptText(), 'Failed to save report.csv: No space left on device')
    await page.click('.container-small .modal-footer button')
    await page.waitForSelector('.modal-overlay', { state: 'detached' })
    assert.equal(await page.locator('.container-big').count(), 0)

    await importPlan(u, 'line.csv', PLAN_HEADER + `${devices[1].mac};new-1;10.9.0.2;255.255.0.0;0.0.0.0`)
    await page.waitForSelector('.plan-view')
    await saveFailed()
    await u.waitPrompt()
    assert.deepEqual(await footerButtons(page), ['OK'])
    await page.keyboard.press('Escape')
    await page.waitForSelector('.container-small', { state: 'detached' })
    await page.waitForTimeout(300)
    assert.equal(await page.locator('.modal-container').count(), 1, 'only the plan view is open')
    assert.equal(await page.locator('.plan-view').count(), 1)
  })

  test('device texts with direction controls are isolated wherever they are shown', async (u) => {
    const { page } = u
    const devices = makeDevices(3)
    devices[1].nameofstation = '\u202Estation'
    devices[2].nameofstation = 'spare\u202E'
    await u.open(devices)
    // Every element that shows a device's name isolates it from the text around it.
    const isolation = (selector) =>
      page.$$eval(selector, (cells) =>
        cells.filter((cell) => /\u202E/.test(cell.textContent)).map((cell) => getComputedStyle(cell).unicodeBidi),
      )
    assert.deepEqual(await isolation('.device-row .cell-text'), ['isolate', 'isolate'])
    await importPlan(u, 'line.csv', PLAN_HEADER + `${devices[1].mac};new-1;10.9.0.2;255.255.0.0;0.0.0.0\r\n;new-2;10.9.0.3;255.255.0.0;0.0.0.0`)
    await page.waitForSelector('.plan-view')
    assert.deepEqual(await isolation('.plan-row .before'), ['isolate'])
    assert.deepEqual(await isolation('.plan-spare .cell-text'), ['isolate'])
    await page.click('.plan-row:last-child .plan-pick-button')
    const labels = await page.$$eval('.plan-assign option', (options) => options.map((option) => option.textContent))
    assert.ok(labels.includes(`\u2068${devices[2].mac}\u2069 \u2068spare\u202E\u2069 \u2068${devices[2].ip}\u2069`), JSON.stringify(labels))
  })

  test('a planned name or IP address a device outside the plan holds is warned about, naming its MAC', async (u) => {
    const { page } = u
    const devices = makeDevices(3)
    await u.open(devices)
    await importPlan(u, 'line.csv', PLAN_HEADER + `${devices[0].mac};new-0;${devices[2].ip};255.255.255.0;0.0.0.0`)
    await page.waitForSelector('.plan-view')
    assert.equal(
      await page.textContent('.plan-messages'),
      `Warning: Line 2: the IP address "\u2068${devices[2].ip}\u2069" is already held by ${devices[2].mac}, a scanned device outside the plan; applying would make a duplicate`,
    )
    assert.ok(!(await page.locator('.plan-apply').isDisabled()), 'a warning does not keep the plan from being applied')
  })

  test('after a Cancel: Stopped, the unsent rows retried or applied in one go; a retry answering after the view was replaced updates the table', async (u) => {
    const { page } = u
    const devices = makeDevices(8)
    await u.open(devices)
    const rows = devices.map((d, i) => `${d.mac};new-${i};10.2.0.${i + 1};255.255.0.0;0.0.0.0`)
    for (let i = 0; i < 8; i += 1) await u.queue('set_name_and_ip_configuration', { defer: true })
    await importPlan(u, 'line.csv', PLAN_HEADER + rows.join('\n'))
    await page.click('.plan-apply')
    await waitFor(async () => (await u.calls('set_name_and_ip_configuration')).length === 4, 'four Sets')
    await page.click('.plan-cancel')
    for (let i = 0; i < 4; i += 1) await u.settle('set_name_and_ip_configuration', { resolve: 'Set successful' })
    await waitFor(async () => (await page.textContent('.plan-summary')).startsWith('Changed'), 'the report')
    assert.equal((await page.textContent('.plan-apply')).trim(), 'Stopped')
    assert.equal(await page.locator('.retry-button').count(), 4)
    assert.equal((await page.textContent('.plan-apply-rest')).trim(), 'Apply 4 not sent')

    // One retried by hand, the other three in one go.
    await page.click(`.retry-button[aria-label="Retry ${devices[4].mac}"]`)
    await waitFor(async () => (await u.calls('set_name_and_ip_configuration')).length === 5, 'the retry')
    await u.settle('set_name_and_ip_configuration', { resolve: 'Set successful' })
    await waitFor(async () => (await page.textContent('.plan-apply-rest')).trim() === 'Apply 3 not sent', 'three left')
    await page.click('.plan-apply-rest')
    await waitFor(async () => (await u.calls('set_name_and_ip_configuration')).length === 8, 'the rest')
    for (let i = 0; i < 2; i += 1) await u.settle('set_name_and_ip_configuration', { resolve: 'Set successful' })
    await u.settle('set_name_and_ip_configuration', { resolve: 'No response received' })
    await waitFor(async () => (await page.textContent('.plan-summary')) === 'Changed: 7, unchanged: 0, failed: 1, unmatched: 0', 'the second report')
    assert.equal((await page.textContent('.plan-apply')).trim(), 'Applied')
    assert.deepEqual((await u.calls('set_name_and_ip_configuration')).map((call) => call.args.mac), [...devices.map((d) => d.mac).slice(0, 5), ...devices.slice(5).map((d) => d.mac)])

    // The failed one retried; the view is closed and another plan opened before it answers.
    await u.queue('set_name_and_ip_configuration', { defer: true })
    await page.click(`.retry-button[aria-label="Retry ${devices[7].mac}"]`)
    await waitFor(async () => (await u.calls('set_name_and_ip_configuration')).length === 9, 'the last retry')
    await page.click('.plan-view ~ * .cancel-button, .modal-footer .cancel-button:text-is("Close")')
    await page.waitForSelector('.plan-view', { state: 'detached' })
    await importPlan(u, 'other.csv', PLAN_HEADER + `${devices[0].mac};other;10.3.0.1;255.255.0.0;0.0.0.0`)
    await page.waitForSelector('.plan-view')
    await u.settle('set_name_and_ip_configuration', { resolve: 'Set successful' })
    await page.keyboard.press('Escape')
    await page.waitForSelector('.plan-view', { state: 'detached' })
    await waitFor(async () => (await u.rowTexts())[7][1] === 'new-7', 'the table to show the retried device')
  })
}
