import { describe, expect, it } from 'vitest'
import { checkPlan } from '../../src/plan/checkPlan.js'
import { parsePlan } from '../../src/plan/parsePlan.js'
import { appendLog, eventText, followEvents, MAX_LOG_LINES, watchLogFile } from '../../src/watch/followLink.js'
import { pickPlanRow, planSet } from '../../src/watch/nameAsTheyAppear.js'

const device = (n, nameofstation = '', ip = '0.0.0.0') => ({
  mac: `00:00:00:00:00:0${n}`, nameofstation, ip, netmask: '0.0.0.0', gateway: '0.0.0.0', family: 'IO',
})

describe('followEvents', () => {
  it('follows a sequence of events: new devices added in order, changes in place, silent ones kept and marked', () => {
    const steps = [
      [{ event: 'appeared', device: device(1) }, ['00:00:00:00:00:01'], []],
      [{ event: 'appeared', device: device(2, 'io-2') }, ['00:00:00:00:00:01', '00:00:00:00:00:02'], []],
      [{ event: 'changed', device: device(1, 'plc-1'), before: device(1) }, ['00:00:00:00:00:01', '00:00:00:00:00:02'], []],
      [{ event: 'silent', device: device(1, 'plc-1') }, ['00:00:00:00:00:01', '00:00:00:00:00:02'], ['00:00:00:00:00:01']],
      [{ event: 'silent', device: device(1, 'plc-1') }, ['00:00:00:00:00:01', '00:00:00:00:00:02'], ['00:00:00:00:00:01']],
      // Back after silence, by its Hello: no family yet.
      [{ event: 'appeared', device: { ...device(1, 'plc-1'), family: '' } }, ['00:00:00:00:00:01', '00:00:00:00:00:02'], []],
      [{ event: 'appeared', device: { mac: '' } }, ['00:00:00:00:00:01', '00:00:00:00:00:02'], []],
    ]
    let state = { devices: [], silent: new Set() }
    for (const [event, macs, silent] of steps) {
      state = followEvents(state.devices, state.silent, [event])
      expect(state.devices.map((d) => d.mac)).toEqual(macs)
      expect([...state.silent]).toEqual(silent)
    }
    expect(state.devices[0]).toEqual({ ...device(1, 'plc-1'), family: '' })
    // The same events in one batch come to the same end.
    const batch = followEvents([], new Set(), steps.map(([event]) => event))
    expect(batch.devices).toEqual(state.devices)
    expect([...batch.silent]).toEqual([])
  })

  it('changes the first of a MAC listed twice, as the scan listed it', () => {
    const listed = [device(1, 'a'), device(2), device(1, 'a')]
    const { devices } = followEvents(listed, new Set(), [{ event: 'changed', device: device(1, 'b') }])
    expect(devices.map((d) => d.nameofstation)).toEqual(['b', '', 'a'])
    expect(listed[0].nameofstation).toBe('a')
  })

  it('keeps the six fields only, as texts, and hands back the same objects when nothing changed', () => {
    const devices = [device(1)]
    const silent = new Set(['00:00:00:00:00:01'])
    const again = followEvents(devices, silent, [{ event: 'silent', device: device(1) }])
    expect(again.devices).toBe(devices)
    expect(again.silent).toBe(silent)
    const hostile = followEvents([], new Set(), [{ event: 'appeared', device: { ...device(3), ip: 7, extra: '<b>' } }])
    expect(hostile.devices).toEqual([{ ...device(3), ip: '7' }])
  })
})

describe('the event log', () => {
  it('says what happened, each text from the wire isolated', () => {
    expect(eventText({ event: 'appeared', device: device(1) })).toBe('Appeared')
    expect(eventText({ event: 'silent', device: device(1) })).toBe('Silent: no answer to three scans')
    expect(eventText({ event: 'changed', device: device(1, 'b\u202e', '10.0.0.2'), before: device(1, 'a') })).toBe(
      'Changed: name \u2068a\u2069 to \u2068b\u202e\u2069, IP address \u20680.0.0.0\u2069 to \u206810.0.0.2\u2069',
    )
  })

  it('keeps the newest lines only, and exports as CSV with formulas guarded', () => {
    let log = []
    for (let i = 0; i < MAX_LOG_LINES + 3; i += 1) log = appendLog(log, [{ time: String(i) }])
    expect(log).toHaveLength(MAX_LOG_LINES)
    expect(log[0].time).toBe('3')
    const file = watchLogFile(
      [{ time: '2026-12-16T15:04:05.007Z', mac: '00:00:00:00:00:01', name: '=cmd|x', what: 'Appeared' }],
      'eth 0',
      new Date(2026, 11, 16, 15, 4, 5),
    )
    expect(file.name).toBe('profinet-watch-log-eth_0-20261216-150405.csv')
    expect(file.content).toBe(
      '\ufeffTime,MAC address,Name,What happened\r\n2026-12-16T15:04:05.007Z,00:00:00:00:00:01,"\'=cmd|x",Appeared\r\n',
    )
  })
})

describe('pickPlanRow', () => {
  const { rows } = checkPlan(
    parsePlan(
      [
        'MAC address,Name,IP address,Netmask,Gateway',
        ',first,10.0.0.11,255.255.255.0,0.0.0.0', // line 2
        '00:00:00:00:00:05,own-5,10.0.0.15,255.255.255.0,0.0.0.0', // line 3
        ',second,10.0.0.12,255.255.255.0,0.0.0.0', // line 4
      ].join('\n'),
    ).rows,
  )

  it('gives rows to unnamed devices as they appear: its own row by MAC, else the next free row without one', () => {
    // [device, the line it gets or null]
    const sequence = [
      [device(1, 'named'), null], // has a name: never touched
      [device(2), 2],
      [{ ...device(5), mac: '00:00:00:00:00:05'.toUpperCase() }, 3], // its own row, not the next free one
      [device(3), 4],
      [device(2), 2], // appears again without a name: the same row
      [device(4), null], // no free row left
    ]
    const given = new Map()
    for (const [appeared, line] of sequence) {
      const row = pickPlanRow(rows, given, appeared)
      expect(row?.line ?? null, appeared.mac).toBe(line)
      if (row) given.set(appeared.mac.toLowerCase(), row.line)
    }
  })

  it('sends the row as the plan sends it', () => {
    expect(planSet(rows[0], device(2))).toEqual({
      mac: '00:00:00:00:00:02', name: 'first', ip: '10.0.0.11', netmask: '255.255.255.0', gateway: '0.0.0.0',
    })
  })
})
