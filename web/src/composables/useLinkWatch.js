// The window's watch of the link: the table follows its events, silent devices are marked, and
// the event log is kept for this watch only (a new watch starts a new log). Events are taken in
// batches: a first scan of a thousand devices is a thousand events, not a thousand renderings.
import { ref, shallowRef } from 'vue'

// How long events gather before the list follows them.
export const BATCH_MS = 50
import { saveFile, watchDevices } from '../bridge.js'
import { appendLog, followEvents, logLine, watchLogFile } from '../watch/followLink.js'

// `devices`: the shallow ref of the listed devices, replaced on each event. `onStart()` runs as
// the watch starts, `onEvent(event)` after each event is followed, `onFailure(text)` when the
// watch could not start or ended other than by stop().
export function useLinkWatch({ devices, onStart = () => {}, onEvent = () => {}, onFailure = () => {} }) {
  const watching = ref(false)
  const stopping = ref(false)
  const silent = shallowRef(new Set())
  const log = shallowRef([])
  let handle = null

  const addToLog = (line) => {
    log.value = appendLog(log.value, [line])
  }

  let pending = []
  function flush() {
    const events = pending
    if (events.length === 0) return
    pending = []
    const next = followEvents(devices.value, silent.value, events)
    devices.value = next.devices
    silent.value = next.silent
    log.value = appendLog(log.value, events.map(logLine))
    events.forEach(onEvent)
  }
  function follow(event) {
    if (pending.length === 0) setTimeout(flush, BATCH_MS)
    pending.push(event)
  }

  function ended(reason) {
    flush()
    handle = null
    watching.value = false
    stopping.value = false
    if (reason !== null) {
      addToLog({ time: new Date().toISOString(), mac: '', name: '', what: `Watch ended: ${reason}` })
      onFailure(reason)
    }
  }

  async function start(iface) {
    if (watching.value) return
    watching.value = true
    silent.value = new Set()
    log.value = []
    onStart()
    try {
      handle = await watchDevices(iface, { onEvent: follow, onEnd: ended })
    } catch (error) {
      watching.value = false
      onFailure(typeof error === 'string' ? error : String(error?.message ?? error))
    }
  }

  async function stop() {
    if (!handle || stopping.value) return
    stopping.value = true
    await handle.stop()
  }

  // Saves the log as CSV through the desktop's save dialog.
  function exportLog(iface) {
    const file = watchLogFile(log.value, iface, new Date())
    saveFile(file.name, file.content, file.type)
  }

  return { watching, stopping, silent, log, addToLog, start, stop, exportLog }
}
