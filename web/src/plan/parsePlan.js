// Reads a plan file: the CSV the export writes (a byte-order mark or not, "," or ";" between
// fields, columns found by their header names in any case) or the JSON export (a list of the
// six-field device records). A file that is not a plan gives one message naming where and why.
import Papa from 'papaparse'

export const MAX_PLAN_BYTES = 1024 * 1024
// More devices than a line holds: a file beyond it is cut into plans of this size.
export const MAX_PLAN_ROWS = 2000
const tooManyRows = (where) =>
  `${where}: the plan has more than ${MAX_PLAN_ROWS.toLocaleString('en')} rows, more than a line holds; split it into plans of at most ${MAX_PLAN_ROWS.toLocaleString('en')} rows`

// Plan field → header name; the MAC address is the only optional column.
const PLAN_COLUMNS = [
  { field: 'mac', header: 'MAC address', optional: true },
  { field: 'name', header: 'Name' },
  { field: 'ip', header: 'IP address' },
  { field: 'netmask', header: 'Netmask' },
  { field: 'gateway', header: 'Gateway' },
]
// The expected neighbours of a device's ports ("<station name>/<port name>"), checked by the
// topology view; optional, and a row holds them only where the file has the column.
const NEIGHBOUR_COLUMNS = [
  { field: 'port1', header: 'Port 1 neighbour' },
  { field: 'port2', header: 'Port 2 neighbour' },
]
const JSON_FIELDS = { mac: 'mac', name: 'nameofstation', ip: 'ip', netmask: 'netmask', gateway: 'gateway' }
const SEPARATORS = [',', ';']
const QUOTE_PROBLEMS = {
  MissingQuotes: 'a quoted field is not closed',
  InvalidQuotes: 'a quote inside a field is not doubled',
}

const refused = (error) => ({ error })
const headerKey = (text) => text.trim().toLowerCase()
const shorten = (text, length = 40) => (text.length > length ? `${text.slice(0, length)}…` : text)

// Texts as quoted in messages: plain text, cut short, and isolated (U+2068…U+2069) so that
// direction controls inside cannot reorder the message around them.
export const quoted = (text) => `"\u2068${shorten(String(text))}\u2069"`

// Which separator gives a header row naming every required column, and where each column is.
function findColumns(text) {
  let best
  for (const delimiter of SEPARATORS) {
    const header = Papa.parse(text, { delimiter, preview: 1 }).data[0] ?? []
    const keys = header.map(headerKey)
    const columns = {}
    for (const { field, header: name } of [...PLAN_COLUMNS, ...NEIGHBOUR_COLUMNS]) {
      const index = keys.indexOf(name.toLowerCase())
      if (index !== -1) columns[field] = index
    }
    const missing = PLAN_COLUMNS.filter((column) => !column.optional && !(column.field in columns))
    const duplicate = [...PLAN_COLUMNS, ...NEIGHBOUR_COLUMNS].find(({ header: name }) => keys.filter((key) => key === name.toLowerCase()).length > 1)
    const found = { delimiter, columns, missing, duplicate, width: header.length }
    if (!best || missing.length < best.missing.length) best = found
  }
  return best
}

function parseCsv(text) {
  const { delimiter, columns, missing, duplicate, width } = findColumns(text)
  if (missing.length > 0) {
    const names = missing.map((column) => `"${column.header}"`).join(', ')
    return refused(`Line 1: the header row has no column ${names}`)
  }
  if (duplicate) return refused(`Line 1: the column "${duplicate.header}" appears twice`)

  const rows = []
  let problem
  let header = true
  let start = 0
  let line = 1
  const lineAt = (index) => line + (text.slice(start, index).split('\n').length - 1)
  Papa.parse(text, {
    delimiter,
    newline: '\n',
    step(result, parser) {
      const [error] = result.errors
      const cells = result.data
      if (error) {
        problem = `Line ${lineAt(error.index ?? start)}: ${QUOTE_PROBLEMS[error.code] ?? error.message}`
      } else if (header) {
        header = false
      } else if (cells.every((cell) => cell.trim() === '')) {
        // An empty line, or one of separators only (spreadsheets write those).
      } else if (cells.length !== width) {
        problem = `Line ${line}: ${cells.length} fields where the header row has ${width}`
      } else if (rows.length === MAX_PLAN_ROWS) {
        problem = tooManyRows(`Line ${line}`)
      } else {
        const row = { line, where: `Line ${line}` }
        for (const { field } of PLAN_COLUMNS) row[field] = field in columns ? cells[columns[field]] : ''
        for (const { field } of NEIGHBOUR_COLUMNS) if (field in columns) row[field] = cells[columns[field]]
        rows.push(row)
      }
      if (problem) {
        parser.abort()
        return
      }
      line = lineAt(result.meta.cursor)
      start = result.meta.cursor
    },
  })
  if (problem) return refused(problem)
  if (rows.length === 0) return refused('Line 2: the file has no rows under its header row')
  return { rows }
}

function parseJson(text) {
  let records
  try {
    records = JSON.parse(text)
  } catch (error) {
    return refused(`The file is not valid JSON: ${error.message}`)
  }
  if (!Array.isArray(records)) return refused('The JSON file is not a list of device records')
  if (records.length === 0) return refused('The JSON file holds no device records')
  if (records.length > MAX_PLAN_ROWS) return refused(tooManyRows(`Record ${MAX_PLAN_ROWS + 1}`))
  const rows = []
  for (const [index, record] of records.entries()) {
    const where = `Record ${index + 1}`
    if (record === null || typeof record !== 'object' || Array.isArray(record)) {
      return refused(`${where}: not a device record`)
    }
    const row = { line: index + 1, where }
    for (const [field, key] of Object.entries(JSON_FIELDS)) {
      if (typeof record[key] !== 'string') return refused(`${where}: the field "${key}" is missing or not a text`)
      row[field] = record[key]
    }
    rows.push(row)
  }
  return { rows }
}

// The rows of a plan file's text, each with the line (CSV) or record number (JSON) it came
// from, or { error } naming the first problem.
export function parsePlan(text) {
  // Files edited by hand mix CRLF, LF and CR line ends.
  const body = String(text).replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n')
  if (body.trim() === '') return refused('The file is empty')
  return /^\s*[[{]/.test(body) ? parseJson(body) : parseCsv(body)
}

const SAVE_AS_UTF8 = 'Save it as "CSV UTF-8" and import it again'

// UTF-16 as spreadsheet programs write it ("Unicode text"): a byte-order mark, or a zero byte
// beside every character of a Latin header row.
function isUtf16(bytes) {
  if ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff)) return true
  const head = bytes.subarray(0, 64)
  return head.length >= 4 && head.filter((byte) => byte === 0).length * 2 >= head.length - 1
}

// The line of the first byte that is not UTF-8, as the file's other bytes count lines.
function firstBadLine(bytes) {
  const text = new TextDecoder('utf-8').decode(bytes)
  const bad = text.indexOf('\uFFFD')
  return text.slice(0, bad).split('\n').length
}

// Reads a file the user chose; refuses one over the size limit without reading it. A file in
// another encoding gets a message saying what it seems to be and how to save it as UTF-8.
export async function readPlanFile(file) {
  if (file.size > MAX_PLAN_BYTES) return refused('The file is larger than 1 MiB: it is not a plan')
  const bytes = new Uint8Array(await file.arrayBuffer())
  if (isUtf16(bytes)) return refused(`The file is UTF-16 text ("Unicode text"), not UTF-8. ${SAVE_AS_UTF8}`)
  let text
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(bytes)
  } catch {
    return refused(
      `Line ${firstBadLine(bytes)}: the file is not UTF-8 text; it seems to be Windows-1252 ("ANSI"). ${SAVE_AS_UTF8}`,
    )
  }
  return parsePlan(text)
}
