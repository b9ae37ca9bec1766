import { createFocusTrap } from 'focus-trap'
import { nextTick, onBeforeUnmount, watch } from 'vue'

// Keyboard focus of a modal overlay: focus moves in when it opens, Tab and Shift+Tab stay
// inside, and it returns to the control that opened it when it closes. An overlay opened from
// inside another one (a prompt replacing the dialog) hands focus back to that one's opener.

const openers = new WeakMap()
let overlaysOpen = 0

// The first field that can be edited, else the last button of the footer (the primary one).
export function initialFocusTarget(container) {
  const field = container.querySelector(
    'input:not([readonly]):not([disabled]):not([type="hidden"]), textarea:not([readonly]):not([disabled])',
  )
  if (field) return field
  const buttons = container.querySelectorAll('.modal-footer button:not([disabled])')
  return buttons.length > 0 ? buttons[buttons.length - 1] : container
}

export function useOverlayFocus(container, isOpen) {
  let trap = null
  let opener = null
  let counted = false

  function release() {
    trap?.deactivate({ returnFocus: false })
    trap = null
    if (counted) overlaysOpen -= 1
    counted = false
  }

  async function opened() {
    const active = document.activeElement
    const from = active?.closest?.('.modal-container')
    opener = from ? (openers.get(from) ?? null) : active
    overlaysOpen += 1
    counted = true
    await nextTick()
    const element = container.value
    if (!element || !isOpen()) return
    openers.set(element, opener)
    trap = createFocusTrap(element, {
      initialFocus: () => initialFocusTarget(element),
      fallbackFocus: element,
      escapeDeactivates: false,
      allowOutsideClick: true,
      returnFocusOnDeactivate: false,
      tabbableOptions: { displayCheck: 'none' },
    })
    trap.activate()
  }

  async function closed() {
    release()
    const back = opener
    opener = null
    await nextTick()
    // Another overlay took over: it hands focus back when it closes.
    if (overlaysOpen > 0) return
    if (back?.isConnected && typeof back.focus === 'function') back.focus({ preventScroll: true })
  }

  watch(isOpen, (open) => (open ? opened() : closed()), { immediate: true })
  onBeforeUnmount(release)
}
