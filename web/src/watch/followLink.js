// What the page makes of the watch's events: the device list as the link shows it, the devices
// gone silent, and the lines of the event log. Every text from the wire stays plain text: the log
// isolates each one (U+2068…U+2069) inside its sentences, and the CSV guards formulas.
import { csvText, CSV_TYPE, stampedFileName } from '../composables/deviceExport.js'
import { DEVICE_FIELDS } from '../composables/deviceSearch.js'

// The most lines the log keeps; the oldest go first.
export const MAX_LOG_LINES = 5000

const text = (value) => (value == null ? '' : String(value))
const isolated = (value) => `\u2068${text(value)}\u2069`

// The six fields of the scan record, as texts.
export const deviceRecord = (device) =>
  Object.fromEntries(DEVICE_FIELDS.map((field) => [field, text(device?.[field])]))

// The list and the silent MAC addresses after a batch of events ({event, device}, in order); new
// objects only where something changed. A device that appears or changes is listed with its
// fields now (added at the end when it is new) and is no longer silent; a silent one stays listed.
export function followEvents(devices, silent, events) {
  let next = null
  let nextSilent = silent
  const own = () => (nextSilent === silent ? new Set(silent) : nextSilent)
  const places = new Map()
  devices.forEach((device, index) => places.has(device.mac) || places.set(device.mac, index))
  for (const { event, device } of events) {
    const record = deviceRecord(device)
    if (!record.mac) continue
    if (event === 'silent') {
      if (!nextSilent.has(record.mac)) nextSilent = own().add(record.mac)
      continue
    }
    if (nextSilent.has(record.mac)) {
      nextSilent = own()
      nextSilent.delete(record.mac)
    }
    next ??= devices.slice()
    const place = places.get(record.mac)
    if (place === undefined) {
      places.set(record.mac, next.length)
      next.push(record)
    } else {
      next[place] = record
    }
  }
  return { devices: next ?? devices, silent: nextSilent }
}

const FIELD_LABELS = {
  nameofstation: 'name',
  ip: 'IP address',
  netmask: 'netmask',
  gateway: 'gateway',
  family: 'device family',
}

// What happened, as the log says it.
export function eventText({ event, device, before }) {
  if (event === 'appeared') return 'Appeared'
  if (event === 'silent') return 'Silent: no answer to three scans'
  if (event === 'changed') {
    const was = deviceRecord(before)
    const now = deviceRecord(device)
    const changes = Object.keys(FIELD_LABELS)
      .filter((field) => was[field] !== now[field])
      .map((field) => `${FIELD_LABELS[field]} ${isolated(was[field])} to ${isolated(now[field])}`)
    return changes.length > 0 ? `Changed: ${changes.join(', ')}` : 'Changed'
  }
  return `Unknown event ${isolated(event)}`
}

// A log line: {time, mac, name, what}; `time` the event's own (ISO 8601 UTC).
export const logLine = (event) => ({
  time: text(event.time),
  mac: text(event.device?.mac),
  name: text(event.device?.nameofstation),
  what: eventText(event),
})

// The log with `lines` added, at most MAX_LOG_LINES long.
export const appendLog = (log, lines) => [...log, ...lines].slice(-MAX_LOG_LINES)

export const LOG_COLUMNS = [
  { key: 'time', title: 'Time' },
  { key: 'mac', title: 'MAC address' },
  { key: 'name', title: 'Name' },
  { key: 'what', title: 'What happened' },
]

// The log as the export writes it: CSV like the device list's, profinet-watch-log-<interface>-<stamp>.csv.
export function watchLogFile(log, iface, date) {
  return {
    name: stampedFileName('profinet-watch-log', iface, 'csv', date),
    content: csvText([LOG_COLUMNS.map((column) => column.title), ...log.map((line) => LOG_COLUMNS.map((c) => text(line[c.key])))]),
    type: CSV_TYPE,
  }
}
