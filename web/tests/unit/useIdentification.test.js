import { describe, expect, it } from 'vitest'
import { devicesCsv, devicesJson } from '../../src/composables/deviceExport.js'
import {
  createIdentificationStore,
  describeIdentification,
  useBulkIdentification,
} from '../../src/composables/useIdentification.js'

const RECORD = {
  vendor_id: 1171,
  order_id: '12345 Abcdefghijk',
  serial_number: '007',
  hardware_revision: 3,
  software_revision: 'V0.2.0',
  revision_counter: 0,
  profile_id: 4660,
  profile_specific_type: 22136,
  im_version: '1.1',
  im_supported: 14,
  tag_function: 'my function',
  tag_location: '',
  installation_date: '2022-03-01 10:03',
  descriptor: '',
}
const device = (n, ip = `10.0.0.${n}`) => ({
  mac: `02:00:00:00:00:0${n}`,
  nameofstation: `plc-${n}`,
  ip,
  netmask: '255.255.255.0',
  gateway: '0.0.0.0',
  family: 'IO',
})

// A read_identification fake whose calls the test settles one by one.
function deferredReads() {
  const pending = []
  const read = (args) => new Promise((resolve, reject) => pending.push({ args, resolve, reject }))
  return { pending, read }
}
const tick = () => new Promise((done) => setTimeout(done, 0))

describe('describeIdentification', () => {
  it('gives the four I&M0 lines, then the I&M1-3 texts the device holds', () => {
    expect(describeIdentification(RECORD)).toEqual([
      { label: 'Order number', value: '12345 Abcdefghijk' },
      { label: 'Serial number', value: '007' },
      { label: 'Hardware revision', value: '3' },
      { label: 'Firmware version', value: 'V0.2.0' },
      { label: 'Function tag', value: 'my function' },
      { label: 'Installation date', value: '2022-03-01 10:03' },
    ])
  })
})

describe('the identification store', () => {
  it('keeps the outcome per device and address; a newer read of the device wins', async () => {
    const { pending, read } = deferredReads()
    const store = createIdentificationStore(read)
    const first = store.readDevice('eth0', device(1))
    const moved = store.readDevice('eth0', device(1, '10.0.9.9'))
    const other = store.readDevice('eth0', device(2))
    expect(pending.map((call) => call.args)).toEqual([
      { iface: 'eth0', ip: '10.0.0.1' },
      { iface: 'eth0', ip: '10.0.9.9' },
      { iface: 'eth0', ip: '10.0.0.2' },
    ])
    pending[1].resolve(RECORD)
    pending[0].resolve({ ...RECORD, order_id: 'stale' })
    pending[2].reject(new Error(JSON.stringify('Read identification failed: No response received')))
    await Promise.all([first, moved, other])
    expect(store.recordOf(device(1, '10.0.9.9'))).toEqual(RECORD)
    expect(store.recordOf(device(1))).toBe(null)
    expect(store.entries.get(device(2).mac)).toMatchObject({
      status: 'failed',
      reason: 'Read identification failed: No response received',
    })
    expect(store.anyRead([device(1), device(2)])).toBe(false)
    expect(store.anyRead([device(2), device(1, '10.0.9.9')])).toBe(true)
  })
})

describe('the bulk read', () => {
  it('reads devices with an address, eight at a time, counting progress; Cancel starts nothing new', async () => {
    const { pending, read } = deferredReads()
    const store = createIdentificationStore(read)
    const bulk = useBulkIdentification(store)
    const devices = Array.from({ length: 12 }, (_, i) => device(i + 1))
    devices.splice(3, 0, device(0, ''), device(0, '0.0.0.0'))
    const run = bulk.readAll('eth0', devices)
    expect(bulk.running.value).toBe(true)
    expect(bulk.total.value).toBe(12)
    expect(pending.length).toBe(8)
    pending[0].resolve(RECORD)
    pending[1].reject(new Error('"x"'))
    await tick()
    expect(bulk.done.value).toBe(2)
    expect(pending.length).toBe(10)
    bulk.cancel()
    for (const call of pending.slice(2)) call.resolve(RECORD)
    await run
    expect(pending.length).toBe(10)
    expect(bulk.done.value).toBe(10)
    expect(bulk.running.value).toBe(false)
  })
})

describe('the export with identification', () => {
  const store = createIdentificationStore(async ({ ip }) =>
    ip === '10.0.0.1' ? { ...RECORD, order_id: '=cmd|x' } : Promise.reject(new Error('"refused"')),
  )

  it('adds the identification after the six fields once a listed device was read; empty where not read or failed', async () => {
    const listed = [device(1), device(2), device(3)]
    await store.readDevice('eth0', device(2))
    expect(devicesCsv(listed, store)).toBe(devicesCsv(listed))
    await store.readDevice('eth0', device(1))
    const lines = devicesCsv(listed, store).slice(1).split('\r\n')
    expect(lines[0]).toBe(
      'MAC address,Name,IP address,Netmask,Gateway,Device family,Order number,Serial number,' +
        'Hardware revision,Firmware version,Function tag,Location tag,Installation date,Descriptor',
    )
    expect(lines[1]).toBe(
      `02:00:00:00:00:01,plc-1,10.0.0.1,255.255.255.0,0.0.0.0,IO,"'=cmd|x",007,3,V0.2.0,my function,,2022-03-01 10:03,`,
    )
    expect(lines[2]).toBe('02:00:00:00:00:02,plc-2,10.0.0.2,255.255.255.0,0.0.0.0,IO,,,,,,,,')
    const json = JSON.parse(devicesJson(listed, store))
    expect(Object.keys(json[0])).toEqual([
      'mac', 'nameofstation', 'ip', 'netmask', 'gateway', 'family', 'order_id', 'serial_number',
      'hardware_revision', 'software_revision', 'tag_function', 'tag_location', 'installation_date',
      'descriptor',
    ])
    expect(json[0].order_id).toBe('=cmd|x')
    expect(json[0].hardware_revision).toBe('3')
    expect(json[2].order_id).toBe('')
    expect(devicesJson([device(3)], store)).toBe(devicesJson([device(3)]))
  })
})
