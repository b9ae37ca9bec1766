import { createFocusTrap } from 'focus-trap'
import { computed, nextTick, onBeforeUnmount, shallowReactive, watch } from 'vue'

// Keyboard focus of a modal overlay: focus moves in when it opens, Tab and Shift+Tab stay
// inside, and it returns to the control that opened it when it closes. An overlay opened from
// inside another one (a prompt replacing the dialog) hands focus back to that one's opener.

// The overlays open now, oldest first, each with the control that opened it.
const overlays = shallowReactive([])

// Whether any overlay is open: the page behind them is then inert.
export const overlayOpen = computed(() => overlays.length > 0)

// The first field that can be edited, else the last button of the footer (the primary one).
export function initialFocusTarget(container) {
  const field = container.querySelector(
    'input:not([readonly]):not([disabled]):not([type="hidden"]), textarea:not([readonly]):not([disabled])',
  )
  if (field) return field
  const buttons = container.querySelectorAll('.modal-footer button:not([disabled])')
  return buttons.length > 0 ? buttons[buttons.length - 1] : container
}

// The control focus returns to: the one that has focus, or the opener of the overlay that holds
// focus or lost it (a button disabled while its work runs drops focus to the page).
function currentOpener() {
  const active = document.activeElement
  const holder = overlays.find((overlay) => overlay.element?.contains(active))
  if (holder) return holder.opener
  if (!active || active === document.body) return overlays.at(-1)?.opener ?? null
  return active
}

function forget(entry) {
  const index = overlays.indexOf(entry)
  if (index !== -1) overlays.splice(index, 1)
}

// `firstFocus()` may name (a selector) the control that has focus first; confirmations of
// destructive or bulk actions name their Cancel.
export function useOverlayFocus(container, isOpen, firstFocus = () => '') {
  let trap = null
  let entry = null

  function release() {
    trap?.deactivate({ returnFocus: false })
    trap = null
  }

  async function opened() {
    entry = { element: null, opener: currentOpener() }
    overlays.push(entry)
    await nextTick()
    const element = container.value
    if (!element || !isOpen()) return
    entry.element = element
    trap = createFocusTrap(element, {
      initialFocus: () => {
        const named = firstFocus()
        return (named && element.querySelector(named)) || initialFocusTarget(element)
      },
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
    const closing = entry
    entry = null
    // An overlay opening in the same update still finds this one and its opener.
    await nextTick()
    forget(closing)
    // Another overlay took over: it hands focus back when it closes.
    if (overlays.length > 0) return
    // The page behind stops being inert with the next update.
    await nextTick()
    if (overlays.length > 0) return
    const back = closing?.opener
    if (back?.isConnected && typeof back.focus === 'function') back.focus({ preventScroll: true })
  }

  watch(isOpen, (open) => (open ? opened() : closed()), { immediate: true })
  onBeforeUnmount(() => {
    release()
    forget(entry)
  })
}
