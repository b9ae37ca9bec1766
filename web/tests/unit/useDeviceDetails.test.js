import { beforeEach, describe, expect, it, vi } from 'vitest'
import { describeDetails, hexId, useDeviceDetails } from '../../src/composables/useDeviceDetails.js'
import { useFlashLed } from '../../src/composables/useFlashLed.js'
import { commands } from '../../src/bridge.js'

vi.mock('../../src/bridge.js', () => ({
  commands: { getDeviceDetails: vi.fn(), flashLed: vi.fn(), resetToFactory: vi.fn() },
}))

const DETAILS = {
  mac: '02:00:00:00:00:05',
  nameofstation: 'plc-a',
  family: 'ET 200SP',
  ip: '10.0.0.5',
  netmask: '255.255.255.0',
  gateway: '0.0.0.0',
  ip_origin: 'dhcp',
  ip_conflict: true,
  vendor_id: 42,
  device_id: 0xbeef,
  roles: ['io-device', 'pn-supervisor'],
  instance: null,
  options: [[1, 2]],
}

// A promise settled by the test.
function deferred() {
  let resolve
  let reject
  const promise = new Promise((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

describe('describeDetails', () => {
  it.each([
    [0, '0x0000'],
    [42, '0x002A'],
    [0xffff, '0xFFFF'],
    [null, 'Not reported'],
    [undefined, 'Not reported'],
    ['42', 'Not reported'],
  ])('hexId(%j) is %s', (value, text) => {
    expect(hexId(value)).toBe(text)
  })

  it('gives the identity, roles and IP origin in order', () => {
    expect(describeDetails(DETAILS)).toEqual([
      { label: 'Vendor ID', value: '0x002A' },
      { label: 'Device ID', value: '0xBEEF' },
      { label: 'Role', value: 'IO-Device, PN-Supervisor' },
      { label: 'IP address', value: 'Set by DHCP' },
    ])
  })

  it.each([
    ['none', 'Not set'],
    ['manual', 'Set manually'],
    ['dhcp', 'Set by DHCP'],
    ['<b>x</b>', 'Not reported'],
  ])('IP origin %s', (origin, text) => {
    expect(describeDetails({ ...DETAILS, ip_origin: origin })[3].value).toBe(text)
  })

  it('says what the device did not report', () => {
    expect(describeDetails({ ...DETAILS, vendor_id: null, roles: [] }).map((l) => l.value)).toEqual([
      'Not reported',
      '0xBEEF',
      'Not reported',
      'Set by DHCP',
    ])
  })
})

describe('useDeviceDetails', () => {
  const target = { iface: 'eth-lab', mac: DETAILS.mac }
  let reported
  let actions
  beforeEach(() => {
    vi.resetAllMocks()
    reported = []
    actions = useDeviceDetails(
      () => target,
      (details) => reported.push(details),
    )
  })

  it('reads the details when opened: loading, then ready', async () => {
    const answer = deferred()
    commands.getDeviceDetails.mockReturnValue(answer.promise)
    const opened = actions.open()
    expect(actions.status.value).toBe('loading')
    expect(commands.getDeviceDetails).toHaveBeenCalledWith(target)
    answer.resolve(DETAILS)
    await opened
    expect(actions.status.value).toBe('ready')
    expect(actions.details.value).toEqual(DETAILS)
  })

  it('is quietly unavailable when the read fails', async () => {
    commands.getDeviceDetails.mockRejectedValue('No response received')
    await actions.open()
    expect(actions.status.value).toBe('unavailable')
    expect(actions.details.value).toBe(null)
  })

  it('drops an answer that arrives after another device was opened', async () => {
    const first = deferred()
    commands.getDeviceDetails.mockReturnValueOnce(first.promise).mockResolvedValueOnce({ ...DETAILS, mac: 'b' })
    const stale = actions.open()
    await actions.open()
    first.resolve(DETAILS)
    await stale
    expect(actions.details.value.mac).toBe('b')
    expect(actions.status.value).toBe('ready')
  })

  it('after a successful reset reads the device back and reports it', async () => {
    commands.getDeviceDetails.mockResolvedValueOnce(DETAILS)
    await actions.open()
    const fresh = { ...DETAILS, nameofstation: '', ip: '0.0.0.0', ip_origin: 'none' }
    commands.resetToFactory.mockResolvedValueOnce('Code 00: Set successful')
    commands.getDeviceDetails.mockResolvedValueOnce(fresh)
    await actions.reset()
    expect(commands.resetToFactory).toHaveBeenCalledWith(target)
    expect(actions.resetOutcome.value).toBe('Reset to factory settings done')
    expect(actions.details.value).toEqual(fresh)
    expect(reported).toEqual([fresh])
  })

  it.each([
    [{ resolve: 'Code 06: In operation, SET not possible' }, 'Code 06: In operation, SET not possible'],
    [{ reject: 'Reset to factory timeout after 10 seconds' }, 'Reset to factory settings failed'],
  ])('a reset that does not succeed (%j) reads nothing back', async (outcome, text) => {
    if ('reject' in outcome) commands.resetToFactory.mockRejectedValueOnce(outcome.reject)
    else commands.resetToFactory.mockResolvedValueOnce(outcome.resolve)
    await actions.reset()
    expect(actions.resetOutcome.value).toBe(text)
    expect(commands.getDeviceDetails).not.toHaveBeenCalled()
    expect(reported).toEqual([])
  })

  it('a reset that answers after another device was opened still reports to its row, not to the dialog', async () => {
    let now = target
    actions = useDeviceDetails(
      () => now,
      (details) => reported.push(details),
    )
    commands.getDeviceDetails.mockResolvedValueOnce(DETAILS)
    await actions.open()
    const answer = deferred()
    commands.resetToFactory.mockReturnValueOnce(answer.promise)
    const resetting = actions.reset()
    expect(actions.resetting.value).toBe(true)
    const other = { ...DETAILS, mac: '02:00:00:00:00:06' }
    now = { iface: 'eth-lab', mac: other.mac }
    commands.getDeviceDetails.mockResolvedValueOnce(other)
    await actions.open()
    expect(actions.resetting.value).toBe(false)
    const fresh = { ...DETAILS, nameofstation: '', ip: '0.0.0.0' }
    commands.getDeviceDetails.mockResolvedValueOnce(fresh)
    answer.resolve('Code 00: Set successful')
    await resetting
    expect(commands.getDeviceDetails).toHaveBeenLastCalledWith(target)
    expect(reported).toEqual([fresh])
    expect(actions.details.value).toEqual(other)
    expect(actions.resetOutcome.value).toBe('')
  })
})

describe('useFlashLed', () => {
  beforeEach(() => vi.resetAllMocks())

  it.each([
    [{ resolve: 'Code 00: Set successful' }, 'The LED is flashing'],
    [{ resolve: 'No response received' }, 'No response received'],
    [{ resolve: 'Request not supported by the device' }, 'Request not supported by the device'],
    [{ resolve: 'Code 01: Option unsupported' }, 'Code 01: Option unsupported'],
    [{ reject: 'Flash LED failed: x' }, 'Flash LED failed'],
  ])('flash %j shows %s beside the button, and can run again', async (outcome, text) => {
    const flashes = useFlashLed(() => 'eth-lab')
    const answer = deferred()
    commands.flashLed.mockReturnValueOnce(answer.promise)
    const running = flashes.flashLed(DETAILS.mac)
    expect(flashes.states.get(DETAILS.mac)).toEqual({ busy: true, text: '' })
    await flashes.flashLed(DETAILS.mac)
    expect(commands.flashLed).toHaveBeenCalledTimes(1)
    if ('reject' in outcome) answer.reject(outcome.reject)
    else answer.resolve(outcome.resolve)
    await running
    expect(commands.flashLed).toHaveBeenCalledWith({ iface: 'eth-lab', mac: DETAILS.mac })
    expect(flashes.states.get(DETAILS.mac)).toEqual({ busy: false, text })
    commands.flashLed.mockResolvedValueOnce('Code 00: Set successful')
    await flashes.flashLed(DETAILS.mac)
    expect(commands.flashLed).toHaveBeenCalledTimes(2)
  })
})
