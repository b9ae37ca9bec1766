import Papa from 'papaparse'
import { DEVICE_FIELDS } from './deviceSearch.js'
import { COLUMNS } from './useDeviceTable.js'
import { IDENTIFICATION_EXPORT } from './useIdentification.js'

const BYTE_ORDER_MARK = '\ufeff'
const CRLF = '\r\n'
// A field a spreadsheet would read as a formula gets a leading single quote. Tested against the
// first character alone: PapaParse's own pattern needs the whole field on one line, so
// "=1+2\nx" would slip through it.
const FORMULA_START = /^[=+\-@\t\r]/

const text = (value) => (value == null ? '' : String(value))

// The six fields in the order the scan gives them, and nothing else.
const record = (device) => Object.fromEntries(DEVICE_FIELDS.map((field) => [field, text(device[field])]))

const EXPORTED_COLUMNS = COLUMNS.filter((column) => column.dataIndex)

// Rows of texts (the first one the titles) as RFC 4180 text with CRLF line ends, each line ended,
// with a byte-order mark in front so that spreadsheet programs read it as UTF-8.
export function csvText(rows) {
  return BYTE_ORDER_MARK + Papa.unparse(rows, { newline: CRLF, escapeFormulae: FORMULA_START }) + CRLF
}

export const CSV_TYPE = 'text/csv;charset=utf-8'

// The identification fields after the six, once any listed device had its identification read
// (`identification`: the store of useIdentification.js); empty where not read or failed.
// Without any, the export stays as it was.
const identified = (devices, identification) => Boolean(identification?.anyRead(devices))
const identificationOf = (device, identification) => {
  const found = identification.recordOf(device)
  return IDENTIFICATION_EXPORT.map(({ key }) => text(found?.[key]))
}

// The table's column titles and columns, in the table's order.
export function devicesCsv(devices, identification) {
  const extra = identified(devices, identification)
  return csvText([
    [...EXPORTED_COLUMNS.map((column) => column.title), ...(extra ? IDENTIFICATION_EXPORT.map((field) => field.title) : [])],
    ...devices.map((device) => [
      ...EXPORTED_COLUMNS.map((column) => text(device[column.dataIndex])),
      ...(extra ? identificationOf(device, identification) : []),
    ]),
  ])
}

export function devicesJson(devices, identification) {
  const extra = identified(devices, identification)
  const withIdentification = (device) => {
    const values = identificationOf(device, identification)
    return { ...record(device), ...Object.fromEntries(IDENTIFICATION_EXPORT.map(({ key }, i) => [key, values[i]])) }
  }
  return JSON.stringify(devices.map(extra ? withIdentification : record), null, 2) + '\n'
}

const FORMATS = {
  csv: { build: devicesCsv, type: CSV_TYPE },
  json: { build: devicesJson, type: 'application/json;charset=utf-8' },
}

export const EXPORT_FORMATS = Object.keys(FORMATS)

const two = (number) => String(number).padStart(2, '0')

// <stem>-<interface>-<YYYYMMDD-HHMMSS>.<ext>, local time. Interface names may hold almost any
// byte: everything but letters, digits, ".", "_" and "-" becomes "_".
export function stampedFileName(stem, iface, extension, date) {
  const safe = text(iface).replace(/[^A-Za-z0-9._-]/g, '_') || 'interface'
  const day = `${date.getFullYear()}${two(date.getMonth() + 1)}${two(date.getDate())}`
  const time = `${two(date.getHours())}${two(date.getMinutes())}${two(date.getSeconds())}`
  return `${stem}-${safe}-${day}-${time}.${extension}`
}

// profinet-devices-<interface>-<YYYYMMDD-HHMMSS>.<ext>
export function exportFileName(iface, extension, date) {
  return stampedFileName('profinet-devices', iface, extension, date)
}

// The file for a list of devices in one of EXPORT_FORMATS: { name, content, type }.
export function deviceExportFile(devices, format, iface, date = new Date(), identification = null) {
  const { build, type } = FORMATS[format]
  return { name: exportFileName(iface, format, date), content: build(devices, identification), type }
}
