import { describe, expect, it } from 'vitest'
import { checkPlan } from '../../src/plan/checkPlan.js'
import { countStates, matchPlan, outsideDuplicates } from '../../src/plan/matchPlan.js'
import { parsePlan } from '../../src/plan/parsePlan.js'
import { reportFile, reportRows, summarize } from '../../src/plan/planReport.js'

const plan = (...rows) => checkPlan(parsePlan(['MAC address,Name,IP address,Netmask,Gateway', ...rows].join('\n')).rows)
const device = (mac, nameofstation, ip, netmask = '255.255.255.0', gateway = '0.0.0.0') => ({
  mac, nameofstation, ip, netmask, gateway, family: 'IO',
})
const DEVICES = [
  device('00:00:00:00:00:01', 'plc-1', '10.0.0.1'),
  device('00:00:00:00:00:02', '', '0.0.0.0', '0.0.0.0'),
  device('00:00:00:00:00:03', 'old', '10.0.0.3'),
  device('00:00:00:00:00:04', 'spare', '10.0.0.4'),
  device('00:00:00:00:00:01', 'plc-1', '10.0.0.1'), // answered twice: listed twice
]
const summaryOf = (entries) => entries.map((e) => [e.row.line, e.device?.mac ?? null, e.how, e.state])

describe('matchPlan', () => {
  const checked = plan(
    '00:00:00:00:00:01,plc-1,10.0.0.1,255.255.255.0,0.0.0.0', // same values: unchanged
    '00:00:00:00:00:02,io-2,10.0.0.2,255.255.255.0,0.0.0.0', // fresh device: changed
    '00:00:00:00:00:99,io-9,10.0.0.9,255.255.255.0,0.0.0.0', // not in the scan
    ',drive-3,10.0.0.30,255.255.255.0,0.0.0.0', // to be assigned
    ',drive-4,10.0.0.40,255.255.255.0,0.0.0.0',
  )

  it('pairs by MAC address (any case in the plan), leaves the rest unmatched and lists spare devices once', () => {
    const { entries, spareDevices } = matchPlan(checked.rows, DEVICES)
    expect(summaryOf(entries)).toEqual([
      [2, '00:00:00:00:00:01', 'mac', 'unchanged'],
      [3, '00:00:00:00:00:02', 'mac', 'changed'],
      [4, null, null, 'unmatched'],
      [5, null, null, 'unassigned'],
      [6, null, null, 'unassigned'],
    ])
    expect(spareDevices.map((d) => d.mac)).toEqual(['00:00:00:00:00:03', '00:00:00:00:00:04'])
    expect(countStates(entries)).toEqual({ changed: 1, unchanged: 1, unmatched: 1, unassigned: 2, invalid: 0 })
  })

  it('assignments: a row without a MAC takes the chosen device; a device taken by MAC or by an earlier row is not given twice', () => {
    const { entries, spareDevices } = matchPlan(checked.rows, DEVICES, {
      5: '00:00:00:00:00:03',
      6: '00:00:00:00:00:03', // already taken by line 5
    })
    expect(summaryOf(entries).slice(3)).toEqual([
      [5, '00:00:00:00:00:03', 'assigned', 'changed'],
      [6, null, null, 'unassigned'],
    ])
    expect(spareDevices.map((d) => d.mac)).toEqual(['00:00:00:00:00:04'])
    const stolen = matchPlan(checked.rows, DEVICES, { 5: '00:00:00:00:00:01' })
    expect(stolen.entries[3].state).toBe('unassigned')
  })

  it('rows with errors are never applied, whatever they match', () => {
    const bad = plan('00:00:00:00:00:03,Old,10.0.0.3,255.255.255.0,0.0.0.0')
    expect(summaryOf(matchPlan(bad.rows, DEVICES).entries)).toEqual([[2, '00:00:00:00:00:03', 'mac', 'invalid']])
  })
})

describe('the preview\'s diff', () => {
  it.each([
    ['nothing differs', 'plc-1,10.0.0.1,255.255.255.0,0.0.0.0', []],
    ['the same address written with leading zeros is no change', 'plc-1,010.000.000.001,255.255.255.000,0.0.0.0', []],
    ['a name in other case is sent lower-cased: no change', 'pLC-1,10.0.0.1,255.255.255.0,0.0.0.0', []],
    ['name only', 'plc-2,10.0.0.1,255.255.255.0,0.0.0.0', [['name', 'plc-1', 'plc-2']]],
    ['netmask and gateway', 'plc-1,10.0.0.1,255.255.0.0,10.0.0.254', [['netmask', '255.255.255.0', '255.255.0.0'], ['gateway', '0.0.0.0', '10.0.0.254']]],
    ['every field; planned addresses shown as the device will report them', 'x,10.0.0.010,255.0.0.0,10.0.0.1', [['name', 'plc-1', 'x'], ['ip', '10.0.0.1', '10.0.0.10'], ['netmask', '255.255.255.0', '255.0.0.0'], ['gateway', '0.0.0.0', '10.0.0.1']]],
  ])('%s', (_, planned, changes) => {
    const { entries } = matchPlan(plan(`00:00:00:00:00:01,${planned}`).rows, DEVICES)
    const changed = entries[0].fields.filter((f) => f.changed).map((f) => [f.key, f.before, f.after])
    expect(changed).toEqual(changes)
    expect(entries[0].state).toBe(changes.length > 0 ? 'changed' : 'unchanged')
  })
})

describe('the report', () => {
  it('counts each outcome and lists every row with its values before and after and its verdict, then the spare devices', () => {
    const checked = plan(
      '00:00:00:00:00:01,plc-1,10.0.0.1,255.255.255.0,0.0.0.0',
      '00:00:00:00:00:02,io-2,10.0.0.2,255.255.255.0,0.0.0.0',
      '00:00:00:00:00:03,io-3,10.0.0.3,255.255.255.0,0.0.0.0',
      '00:00:00:00:00:04,io-4,10.0.0.4,255.255.255.0,0.0.0.0',
      '00:00:00:00:00:99,io-9,10.0.0.9,255.255.255.0,0.0.0.0',
    )
    const devices = DEVICES.concat(device('00:00:00:00:00:05', 'left', '10.0.0.5'))
    const { entries, spareDevices } = matchPlan(checked.rows, devices)
    const results = new Map([
      [3, { status: 'done', verdict: 'Set successful', ok: true }],
      [4, { status: 'done', verdict: 'Failed to set name of the station', ok: false }],
      [5, { status: 'not-sent', verdict: '', ok: false }],
    ])
    expect(summarize(entries, results, spareDevices)).toEqual({
      changed: 1, unchanged: 1, failed: 1, 'not-sent': 1, pending: 0, unmatched: 1, invalid: 0, spare: 1,
    })
    expect(reportRows(entries, results, spareDevices)).toEqual([
      ['Line 2', '00:00:00:00:00:01', 'Unchanged', '', 'plc-1', 'plc-1', '10.0.0.1', '10.0.0.1', '255.255.255.0', '255.255.255.0', '0.0.0.0', '0.0.0.0'],
      ['Line 3', '00:00:00:00:00:02', 'Changed', 'Set successful', '', 'io-2', '0.0.0.0', '10.0.0.2', '0.0.0.0', '255.255.255.0', '0.0.0.0', '0.0.0.0'],
      ['Line 4', '00:00:00:00:00:03', 'Failed', 'Failed to set name of the station', 'old', 'io-3', '10.0.0.3', '10.0.0.3', '255.255.255.0', '255.255.255.0', '0.0.0.0', '0.0.0.0'],
      ['Line 5', '00:00:00:00:00:04', 'Not sent', '', 'spare', 'io-4', '10.0.0.4', '10.0.0.4', '255.255.255.0', '255.255.255.0', '0.0.0.0', '0.0.0.0'],
      ['Line 6', '00:00:00:00:00:99', 'Not found in the scan', '', '', 'io-9', '', '10.0.0.9', '', '255.255.255.0', '', '0.0.0.0'],
      ['', '00:00:00:00:00:05', 'Not in the plan', '', 'left', '', '10.0.0.5', '', '255.255.255.0', '', '0.0.0.0', ''],
    ])
  })
})

describe('the report file', () => {
  it('is the export\'s CSV: BOM, CRLF, quoted where needed, device texts formula-guarded', () => {
    const checked = plan('00:00:00:00:00:07,io-7,10.0.0.7,255.255.255.0,0.0.0.0')
    const devices = [
      device('00:00:00:00:00:07', '=HYPERLINK("http://x","y")', '10.0.0.3'),
      device('00:00:00:00:00:08', '@SUM(1),\r\n"x"', '10.0.0.8'),
    ]
    const { entries, spareDevices } = matchPlan(checked.rows, devices)
    const results = new Map([[2, { status: 'done', verdict: 'Set successful', ok: true }]])
    const file = reportFile(entries, results, spareDevices, 'eth 0', new Date(2026, 11, 16, 7, 5, 9))
    expect(file.name).toBe('profinet-plan-report-eth_0-20261216-070509.csv')
    expect(file.type).toBe('text/csv;charset=utf-8')
    expect(file.content).toBe(
      '\uFEFFPlan row,MAC address,Result,Verdict,Name before,Name after,IP address before,IP address after,' +
        'Netmask before,Netmask after,Gateway before,Gateway after\r\n' +
        'Line 2,00:00:00:00:00:07,Changed,Set successful,"\'=HYPERLINK(""http://x"",""y"")",io-7,10.0.0.3,10.0.0.7,' +
        '255.255.255.0,255.255.255.0,0.0.0.0,0.0.0.0\r\n' +
        ',00:00:00:00:00:08,Not in the plan,,"\'@SUM(1),\r\n""x""",,10.0.0.8,,255.255.255.0,,0.0.0.0,\r\n',
    )
  })
})

describe('outsideDuplicates: a plan that would make a duplicate with a device outside it says so', () => {
  const scanned = [
    device('00:00:00:00:00:01', 'plc-1', '10.0.0.1'),
    device('00:00:00:00:00:02', 'drive-2', '10.0.0.2'),
    device('00:00:00:00:00:03', 'Keep', '10.0.0.003'), // outside the plan
    device('00:00:00:00:00:04', 'other', '0.0.0.0'), // outside the plan, no address
    device('00:00:00:00:00:05', 'keep', '10.0.0.5'), // outside the plan, same name in lower case
  ]
  const warnings = (...rows) => {
    const { entries, spareDevices } = matchPlan(plan(...rows).rows, scanned)
    return outsideDuplicates(entries, spareDevices).map((m) => [m.level, m.text])
  }
  const q = (text) => `"\u2068${text}\u2069"`

  it.each([
    ['a planned name another device holds, naming every holder',
      ['00:00:00:00:00:01,keep,10.0.0.1,255.255.255.0,0.0.0.0'],
      [['warning', `Line 2: the name ${q('keep')} is already held by 00:00:00:00:00:03, 00:00:00:00:00:05, a scanned device outside the plan; applying would make a duplicate`]]],
    ['a planned IP address, compared by value',
      ['00:00:00:00:00:02,drive-2,10.0.0.3,255.255.255.0,0.0.0.0'],
      [['warning', `Line 2: the IP address ${q('10.0.0.3')} is already held by 00:00:00:00:00:03, a scanned device outside the plan; applying would make a duplicate`]]],
    ['0.0.0.0 is no address', ['00:00:00:00:00:02,drive-2,0.0.0.0,0.0.0.0,0.0.0.0'], []],
    ['a value the plan leaves as it is makes no new duplicate', ['00:00:00:00:00:01,plc-1,10.0.0.1,255.255.0.0,0.0.0.0'], []],
    ['a device in the plan that gives its name up is no holder',
      ['00:00:00:00:00:01,drive-2,10.0.0.1,255.255.255.0,0.0.0.0', '00:00:00:00:00:02,drive-x,10.0.0.2,255.255.255.0,0.0.0.0'], []],
    ['a row with no device sends nothing', [',keep,10.0.0.9,255.255.255.0,0.0.0.0'], []],
  ])('%s', (_, rows, expected) => {
    expect(warnings(...rows)).toEqual(expected)
  })
})
