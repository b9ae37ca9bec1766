// The plan view's state: the preview of a checked plan against the scanned devices, the
// engineer's assignments, and the run that applies it, with its results as they arrive.
import { computed, reactive, ref, shallowRef } from 'vue'
import { createApplyRunner, SET_SUCCESS } from '../plan/applyRunner.js'
import { countStates, matchPlan, outsideDuplicates, planJob } from '../plan/matchPlan.js'
import { reportFile, summarize } from '../plan/planReport.js'

// `plan` and `devices` are refs; `send(args)` is the combined Set for one device;
// `onApplied(list)` hears of the devices that confirmed their Sets, once at the end of the run
// and after each retry (one update of the device list, not one per verdict).
export function usePlan({ plan, devices, send, onApplied = () => {} }) {
  const assignments = ref({})
  const preview = computed(() => matchPlan(plan.value.rows, devices.value, assignments.value))
  // Frozen when the run starts: the report keeps the values seen before it.
  const applied = shallowRef(null)
  const shown = computed(() => applied.value ?? preview.value)
  const phase = ref('preview')
  // Per-row results: a row re-renders only when its own result changes.
  const results = reactive(new Map())
  const progress = reactive({ done: 0, total: 0, current: null })
  const stopping = ref(false)
  let confirmed = []
  function reportConfirmed() {
    if (confirmed.length > 0) onApplied(confirmed)
    confirmed = []
  }

  const runner = createApplyRunner({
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

  async function apply() {
    if (!canApply.value) return
    const snapshot = preview.value
    applied.value = snapshot
    phase.value = 'running'
    await runner.run(snapshot.entries.filter((entry) => entry.state === 'changed').map(planJob))
    phase.value = 'report'
    stopping.value = false
    reportConfirmed()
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

  return { assign, shown, phase, results, progress, stopping, counts, duplicateWarnings, canApply, summary, apply, cancel, retry, report }
}
