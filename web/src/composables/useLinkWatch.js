// The window's watch of the link: the table follows its events, silent devices are marked, and
// the event log is kept for this watch only (a new watch starts a new log).
import { ref, shallowRef } from 'vue'
import { saveFile, watchDevices } from '../bridge.js'
import { appendLog, followEvent, logLine, watchLogFile } from '../watch/followLink.js'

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
    log.value = appendLog(log.value, line)
  }

  function follow(event) {
    const next = followEvent(devices.value, silent.value, event)
    devices.value = next.devices
    silent.value = next.silent
    addToLog(logLine(event))
    onEvent(event)
  }

  function ended(reason) {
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
