// The plan view's state: the preview of a checked plan against the scanned devices, the
// engineer's assignments, and the run that applies it, with its results as they arrive.
import { computed, reactive, ref, shallowRef } from 'vue'
import { createApplyRunner, DEFAULT_LIMIT } from '../plan/applyRunner.js'
import { SET_SUCCESS } from '../verdicts.js'
import { createCallSlots } from '../plan/callSlots.js'
import { countStates, matchPlan, outsideDuplicates, planJob } from '../plan/matchPlan.js'
import { reportFile, summarize } from '../plan/planReport.js'

// `plan` and `devices` are refs; `send(args)` is the combined Set for one device;
// `onApplied(list)` hears of the devices that confirmed their Sets, once at the end of the run
// and after each retry (one update of the device list, not one per verdict).
// `given`: a ref of rows given to devices elsewhere (line → MAC address: "Name as they
// appear"), under the engineer's own assignments.
export function usePlan({ plan, devices, send, onApplied = () => {}, given = ref({}) }) {
  const assignments = ref({})
  const preview = computed(() => matchPlan(plan.value.rows, devices.value, { ...given.value, ...assignments.value }))
  // Frozen when the run starts: the report keeps the values seen before it.
  const applied = shallowRef(null)
  const shown = computed(() => applied.value ?? preview.value)
  const phase = ref('preview')
  // Per-row results: a row re-renders only when its own result changes.
  const results = reactive(new Map())
  const progress = reactive({ done: 0, total: 0, current: null })
  const stopping = ref(false)
  // The last run ended after a Cancel.
  const stopped = ref(false)
  // The plan's Sets, retries and flashes share the places for calls in flight.
  const slots = createCallSlots(DEFAULT_LIMIT)
  let confirmed = []
  function reportConfirmed() {
    if (confirmed.length > 0) onApplied(confirmed)
    confirmed = []
  }

  const runner = createApplyRunner({
    slots,
    async send(args) {
      const verdict = await send(args)
      if (verdict === SET_SUCCESS) confirmed.push(args)
      return verdict
    },
    onUpdate() {
      for (const [key, result] of runner.results) if (results.get(key) !== result) results.set(key, result)
      Object.assign(progress, runner.progress)
    },
  })

  const counts = computed(() => countStates(shown.value.entries))
  // Duplicates the run would make with devices outside the plan: warned about, not refused.
  const duplicateWarnings = computed(() => outsideDuplicates(shown.value.entries, shown.value.spareDevices))
  const canApply = computed(
    () => phase.value === 'preview' && plan.value.errorCount === 0 && counts.value.changed > 0,
  )
  const summary = computed(() => summarize(shown.value.entries, results, shown.value.spareDevices))

  function assign(line, mac) {
    assignments.value = { ...assignments.value, [line]: mac }
  }

  async function runJobs(jobs, options) {
    phase.value = 'running'
    stopped.value = false
    await runner.run(jobs, options)
    phase.value = 'report'
    stopped.value = runner.cancelled
    stopping.value = false
    reportConfirmed()
  }

  async function apply() {
    if (!canApply.value) return
    const snapshot = preview.value
    applied.value = snapshot
    await runJobs(snapshot.entries.filter((entry) => entry.state === 'changed').map(planJob))
  }

  // The rows a Cancel left unsent, applied in one go.
  const notSent = computed(() =>
    phase.value === 'report' ? shown.value.entries.filter((entry) => results.get(entry.row.line)?.status === 'not-sent') : [],
  )
  async function applyNotSent() {
    if (notSent.value.length === 0) return
    await runJobs(notSent.value.map(planJob), { fresh: false })
  }

  function cancel() {
    if (phase.value !== 'running') return
    stopping.value = true
    runner.cancel()
  }

  async function retry(entry) {
    await runner.retry(planJob(entry))
    reportConfirmed()
  }

  const report = (iface) => reportFile(shown.value.entries, results, shown.value.spareDevices, iface)

  return {
    assign,
    shown,
    phase,
    results,
    progress,
    stopping,
    stopped,
    slots,
    counts,
    duplicateWarnings,
    canApply,
    summary,
    notSent,
    apply,
    applyNotSent,
    cancel,
    retry,
    report,
  }
}
