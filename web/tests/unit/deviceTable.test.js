import { describe, expect, it } from 'vitest'
import { nextTick, ref } from 'vue'
import {
  collectValues,
  compareValues,
  countText,
  filterDevices,
  nextSorting,
  pageCount,
  pageFromInput,
  pageSlice,
  sortDevices,
  useDeviceTable,
} from '../../src/composables/useDeviceTable.js'

const device = (nameofstation, extra = {}) => ({
  mac: `00:00:00:00:00:${nameofstation.length.toString(16).padStart(2, '0')}`,
  nameofstation,
  ip: '',
  netmask: '',
  gateway: '',
  family: 'F',
  ...extra,
})
const names = (list) => list.map((d) => d.nameofstation)

describe('compareValues: length first, then code units', () => {
  it.each([
    ['B', 'a', -1], // same length: upper case before lower case
    ['1', 'a', -1], // digits before letters
    ['9.0.0.1', '10.0.0.10', -1], // shorter first even when greater
    ['192.168.0.5', '192.168.0.10', -1],
    ['ab', 'ab', 0],
    ['', 'a', -1],
    ['ä', 'z', 1], // code units, not locale order
  ])('%j vs %j', (a, b, sign) => {
    expect(Math.sign(compareValues(a, b))).toBe(sign)
    expect(Math.sign(compareValues(b, a)) + sign).toBe(0)
  })
})

describe('sorting', () => {
  it('cycles asc, desc, default on one column and restarts on another', () => {
    const presses = ['name', 'name', 'name', 'name', 'name', 'ip', 'ip', 'name']
    const orders = []
    let state = { dataIndex: '', order: '' }
    for (const column of presses) {
      state = nextSorting(state, column)
      orders.push(`${state.dataIndex}:${state.order}`)
    }
    expect(orders).toEqual([
      'name:asc',
      'name:desc',
      'name:default',
      'name:asc',
      'name:desc',
      'ip:asc',
      'ip:desc',
      'name:asc',
    ])
  })

  const scan = ['bb', 'a', 'B', 'a', 'ccc', 'A'].map((name, i) => device(name, { ip: String(i) }))

  it.each([
    ['asc', ['A', 'B', 'a', 'a', 'bb', 'ccc'], ['5', '2', '1', '3', '0', '4']],
    ['desc', ['ccc', 'bb', 'a', 'a', 'B', 'A'], ['4', '0', '1', '3', '2', '5']],
    ['default', ['bb', 'a', 'B', 'a', 'ccc', 'A'], ['0', '1', '2', '3', '4', '5']],
    ['', ['bb', 'a', 'B', 'a', 'ccc', 'A'], ['0', '1', '2', '3', '4', '5']],
  ])('%j orders by name, equal values in scan order', (order, expected, ips) => {
    const sorted = sortDevices(scan, { dataIndex: 'nameofstation', order })
    expect(names(sorted)).toEqual(expected)
    expect(sorted.map((d) => d.ip)).toEqual(ips)
    expect(names(scan)).toEqual(['bb', 'a', 'B', 'a', 'ccc', 'A'])
  })
})

describe('filterDevices', () => {
  const list = [device('a', { family: 'ET 200SP' }), device('b', { family: 'et 200sp' }), device('c', { family: 'S7' })]
  it.each([
    [{}, ['a', 'b', 'c']],
    [{ family: [] }, ['a', 'b', 'c']],
    [{ family: ['ET 200SP'] }, ['a']],
    [{ family: ['ET 200SP', 'S7'] }, ['a', 'c']],
    [{ family: ['ET 200SP '] }, []],
    [{ family: ['S7'], nameofstation: ['a', 'c'] }, ['c']],
  ])('%j', (filters, expected) => {
    expect(names(filterDevices(list, filters))).toEqual(expected)
  })
})

describe('collectValues', () => {
  const list = ['S7', 'ET 200SP', 'S7', 'et 200mp', 'ET 200SP', 'S7'].map((family, i) => device(String(i), { family }))
  it.each([
    ['', [['S7', 3], ['ET 200SP', 2], ['et 200mp', 1]]],
    ['ET 200', [['ET 200SP', 2], ['et 200mp', 1]]],
    ['sp', [['ET 200SP', 2]]],
    ['x', []],
  ])('search %j', (search, expected) => {
    expect(collectValues(list, 'family', search).map(({ value, count }) => [value, count])).toEqual(expected)
  })
})

describe('paging maths', () => {
  it.each([
    [0, 10, 1, 1, 'Showing 1-10 of 0 devices'],
    [1, 10, 1, 1, 'Showing 1-10 of 1 device'],
    [3, 10, 1, 1, 'Showing 1-10 of 3 devices'],
    [25, 10, 3, 3, 'Showing 21-30 of 25 devices'],
    [30, 25, 3, 2, 'Showing 51-75 of 30 devices'],
    [50, 50, 1, 1, 'Showing 1-50 of 50 devices'],
    [51, 50, 2, 2, 'Showing 51-100 of 51 devices'],
  ])('%i devices, %i per page, page %i', (total, size, page, pages, text) => {
    expect(pageCount(total, size)).toBe(pages)
    expect(countText(page, size, total)).toBe(text)
  })

  it('slices the page, and a page past the end is empty', () => {
    const list = Array.from({ length: 25 }, (_, i) => i)
    expect(pageSlice(list, 3, 10)).toEqual([20, 21, 22, 23, 24])
    expect(pageSlice(list, 4, 10)).toEqual([])
  })
})

describe('pageFromInput', () => {
  it.each([
    ['2', 3, 2],
    ['03', 3, 3],
    ['99', 3, 3],
    ['1', 1, 1],
    ['0', 3, null],
    ['00', 3, null],
    ['', 3, null],
    ['2a', 3, null],
    ['-1', 3, null],
    [' 2', 3, null],
    ['2.0', 3, null],
    ['+2', 3, null],
    ['١', 3, null], // digits of other scripts are not decimal digits here
  ])('%j with %i pages', (text, pages, expected) => {
    expect(pageFromInput(text, pages)).toBe(expected)
  })
})

describe('useDeviceTable', () => {
  const families = ['A', 'B', 'C']
  const makeList = (n) => Array.from({ length: n }, (_, i) => device(`n${i}`, { family: families[i % 3] }))

  it('chains filter, sort and page; filters, sort and page size keep the page', async () => {
    const devices = ref(makeList(30))
    const table = useDeviceTable(devices)
    table.changePage(3)
    expect(table.pageRows.value.map((d) => d.nameofstation)).toEqual(
      ['n20', 'n21', 'n22', 'n23', 'n24', 'n25', 'n26', 'n27', 'n28', 'n29'],
    )
    table.applyFilter('family', ['A'])
    expect(table.total.value).toBe(10)
    expect(table.currentPage.value).toBe(3)
    expect(table.pageRows.value).toEqual([])
    expect(table.summary.value).toBe('Showing 21-30 of 10 devices')
    table.changePage(1)
    table.pressSort('nameofstation')
    table.pressSort('nameofstation')
    expect(names(table.pageRows.value)).toEqual(['n27', 'n24', 'n21', 'n18', 'n15', 'n12', 'n9', 'n6', 'n3', 'n0'])
    table.setPageSize(25)
    expect(table.currentPage.value).toBe(1)
    table.applyFilter('family', [])
    expect(table.filters.value).toEqual({})
    expect(table.total.value).toBe(30)
    devices.value = makeList(4)
    expect(table.sorting.value).toEqual({ dataIndex: 'nameofstation', order: 'desc' })
    expect(table.pageSize.value).toBe(25)
  })

  it('moves only to pages that exist', () => {
    const table = useDeviceTable(ref(makeList(25)))
    for (const [target, expected] of [[4, 1], [0, 1], [3, 3], [-1, 3], [2, 2]]) {
      table.changePage(target)
      expect(table.currentPage.value, `after ${target}`).toBe(expected)
    }
  })

  it('applies every page request, also one for the page it was given before', async () => {
    const request = ref({ page: 1 })
    const table = useDeviceTable(ref(makeList(30)), request)
    table.changePage(3)
    request.value = { page: 1 }
    await nextTick()
    expect(table.currentPage.value).toBe(1)
    table.changePage(2)
    request.value = { page: 0 }
    await nextTick()
    expect(table.currentPage.value).toBe(1)
    request.value = { page: 2 }
    await nextTick()
    expect(table.currentPage.value).toBe(2)
  })

  it('toggles the filter pop-up: any open pop-up closes first', () => {
    const table = useDeviceTable(ref([]))
    table.togglePopup('family')
    expect(table.openPopup.value).toBe('family')
    table.togglePopup('mac')
    expect(table.openPopup.value).toBe('')
    table.togglePopup('family')
    table.applyFilter('family', ['A'])
    expect(table.openPopup.value).toBe('')
  })
})
