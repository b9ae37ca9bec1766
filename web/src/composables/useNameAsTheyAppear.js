// "Name as they appear": while it is on, each device the watch reports as appeared without a
// name of station is given its plan row (nameAsTheyAppear.js) and the plan's combined Set for it
// is sent. The rows given show in the plan view; each Set's verdict goes to the watch's log.
import { computed, ref, shallowRef } from 'vue'
import { SET_REJECTED, SET_SUCCESS } from '../verdicts.js'
import { pickPlanRow, planSet } from '../watch/nameAsTheyAppear.js'

// `send(args)`: the plan's combined Set; `addToLog(line)`; `onNamed([args])`: a device confirmed
// its Set.
export function useNameAsTheyAppear({ send, addToLog, onNamed = () => {} }) {
  const on = ref(false)
  // The loaded, checked plan, or null.
  const plan = shallowRef(null)
  // Why it cannot be turned on now; empty when it can.
  const blocked = computed(() => {
    if (!plan.value) return 'Import a plan first'
    return plan.value.errorCount > 0 ? 'The plan has errors' : ''
  })
  // The rows given, line → MAC address, for the plan view; kept while the plan is loaded.
  const assignments = shallowRef({})
  const given = new Map()
  const sending = new Set()

  // Another plan: it is off, and no row of the last one is given any more.
  function load(loaded) {
    on.value = false
    assignments.value = {}
    given.clear()
    plan.value = loaded
  }

  async function appeared(device) {
    if (!on.value || !plan.value) return
    const row = pickPlanRow(plan.value.rows, given, device)
    const mac = String(device.mac).toLowerCase()
    if (!row || sending.has(mac)) return
    given.set(mac, row.line)
    assignments.value = { ...assignments.value, [row.line]: String(device.mac) }
    const args = planSet(row, device)
    sending.add(mac)
    let verdict
    try {
      verdict = String(await send(args))
    } catch {
      verdict = SET_REJECTED
    } finally {
      sending.delete(mac)
    }
    addToLog({
      time: new Date().toISOString(),
      mac: args.mac,
      name: args.name,
      what: `Named from plan line ${row.line}: ${verdict}`,
    })
    if (verdict === SET_SUCCESS) onNamed([args])
  }

  return { on, plan, blocked, assignments, load, appeared }
}
