// What each device is (its I&M records, read with read_identification over UDP): the reads of
// the dialog and of the header's bulk action, kept per device for the dialog and the export.
import { inject, provide, reactive, ref } from 'vue'
import { commands, rejectionValue } from '../bridge.js'
import { runBounded } from './boundedRun.js'

export const BULK_LIMIT = 8
const STORE_KEY = Symbol('identification')

// A device whose identification can be read: one with an IPv4 address.
export const hasAddress = (device) => Boolean(device?.ip) && device.ip !== '0.0.0.0'

// The lines the dialog shows for a read_identification answer, in order; the I&M1 to I&M3
// texts only when the device gave them.
export function describeIdentification(record) {
  const text = (value) => (value == null ? '' : String(value))
  const lines = [
    { label: 'Order number', value: text(record?.order_id) },
    { label: 'Serial number', value: text(record?.serial_number) },
    { label: 'Hardware revision', value: text(record?.hardware_revision) },
    { label: 'Firmware version', value: text(record?.software_revision) },
  ]
  const optional = [
    ['Function tag', record?.tag_function],
    ['Location tag', record?.tag_location],
    ['Installation date', record?.installation_date],
    ['Descriptor', record?.descriptor],
  ]
  for (const [label, value] of optional) if (text(value) !== '') lines.push({ label, value: text(value) })
  return lines
}

// The exported identification: CSV titles and JSON keys after the six device fields.
export const IDENTIFICATION_EXPORT = [
  { title: 'Order number', key: 'order_id' },
  { title: 'Serial number', key: 'serial_number' },
  { title: 'Hardware revision', key: 'hardware_revision' },
  { title: 'Firmware version', key: 'software_revision' },
  { title: 'Function tag', key: 'tag_function' },
  { title: 'Location tag', key: 'tag_location' },
  { title: 'Installation date', key: 'installation_date' },
  { title: 'Descriptor', key: 'descriptor' },
]

const reasonOf = (error) => {
  const value = rejectionValue(error)
  return typeof value === 'string' ? value : 'Read identification failed'
}

// The reads of one page: per MAC address the address read and its outcome,
// { ip, status: 'loading' | 'ready' | 'failed', record, reason }.
export function createIdentificationStore(read = commands.readIdentification) {
  const entries = reactive(new Map())

  async function readDevice(iface, device) {
    const { mac, ip } = device
    entries.set(mac, { ip, status: 'loading', record: null, reason: '' })
    let entry
    try {
      entry = { ip, status: 'ready', record: await read({ iface, ip }), reason: '' }
    } catch (error) {
      entry = { ip, status: 'failed', record: null, reason: reasonOf(error) }
    }
    // A later read of the same device (another address, a newer dialog) wins.
    if (entries.get(mac)?.ip === ip) entries.set(mac, entry)
    return entry
  }

  // The identification read for this device at its current address, or null.
  function recordOf(device) {
    const entry = entries.get(device.mac)
    return entry && entry.ip === device.ip && entry.status === 'ready' ? entry.record : null
  }

  // True when any of the devices had its identification read at its address.
  function anyRead(devices) {
    return devices.some((device) => recordOf(device) !== null)
  }

  function clear() {
    entries.clear()
  }

  return { entries, readDevice, recordOf, anyRead, clear }
}

export function provideIdentification(store) {
  provide(STORE_KEY, store)
  return store
}

export function useIdentificationStore() {
  return inject(STORE_KEY)
}

// The header's bulk read: every device with an address, at most BULK_LIMIT at a time, progress
// as done of total; Cancel starts nothing new, the reads in flight finish and are kept.
export function useBulkIdentification(store, limit = BULK_LIMIT) {
  const running = ref(false)
  const done = ref(0)
  const total = ref(0)
  let cancelled = false

  async function readAll(iface, devices) {
    if (running.value) return
    const queue = devices.filter(hasAddress)
    running.value = true
    cancelled = false
    done.value = 0
    total.value = queue.length
    const read = async (device) => {
      await store.readDevice(iface, device)
      done.value += 1
    }
    try {
      await runBounded(queue, limit, read, () => cancelled)
    } finally {
      running.value = false
    }
  }

  function cancel() {
    cancelled = true
  }

  return { running, done, total, readAll, cancel }
}
