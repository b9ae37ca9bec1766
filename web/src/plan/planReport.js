// What a plan run did: one outcome per plan row, the summary counts, and the whole table with
// the values before and after and each verdict, as a report can be exported.
import { CSV_TYPE, csvText, stampedFileName } from '../composables/deviceExport.js'
import { PLAN_FIELDS } from './matchPlan.js'

export const OUTCOME_TEXTS = {
  changed: 'Changed',
  failed: 'Failed',
  'not-sent': 'Not sent',
  pending: 'Not applied yet',
  unchanged: 'Unchanged',
  unmatched: 'Not found in the scan',
  unassigned: 'No device assigned',
  invalid: 'Not applied: plan error',
  spare: 'Not in the plan',
}

// The outcome of one preview entry given the result of its Set, if one was sent.
export function outcomeOf(entry, result) {
  if (entry.state !== 'changed') return entry.state
  if (!result || result.status === 'waiting' || result.status === 'sending') return 'pending'
  if (result.status === 'not-sent') return 'not-sent'
  return result.ok ? 'changed' : 'failed'
}

export function summarize(entries, results, spareDevices) {
  const counts = { changed: 0, unchanged: 0, failed: 0, 'not-sent': 0, pending: 0, unmatched: 0, invalid: 0 }
  for (const entry of entries) {
    const outcome = outcomeOf(entry, results.get(entry.row.line))
    counts[outcome === 'unassigned' ? 'unmatched' : outcome] += 1
  }
  return { ...counts, spare: spareDevices.length }
}

export const REPORT_HEADER = [
  'Plan row',
  'MAC address',
  'Result',
  'Verdict',
  ...PLAN_FIELDS.flatMap(({ label }) => [`${label} before`, `${label} after`]),
]

// The report's rows in plan order, then the scanned devices no plan row was paired with.
export function reportRows(entries, results, spareDevices) {
  const rows = entries.map((entry) => {
    const result = results.get(entry.row.line)
    return [
      entry.row.where,
      entry.device ? entry.device.mac : entry.row.mac,
      OUTCOME_TEXTS[outcomeOf(entry, result)],
      result?.verdict ?? '',
      ...entry.fields.flatMap((field) => [field.before, field.after]),
    ]
  })
  for (const device of spareDevices) {
    rows.push([
      '',
      device.mac,
      OUTCOME_TEXTS.spare,
      '',
      ...PLAN_FIELDS.flatMap(({ device: field }) => [String(device[field] ?? ''), '']),
    ])
  }
  return rows
}

// The report as a CSV file in the export's dialect: profinet-plan-report-<interface>-<time>.csv.
export function reportFile(entries, results, spareDevices, iface, date = new Date()) {
  return {
    name: stampedFileName('profinet-plan-report', iface, 'csv', date),
    content: csvText([REPORT_HEADER, ...reportRows(entries, results, spareDevices)]),
    type: CSV_TYPE,
  }
}
