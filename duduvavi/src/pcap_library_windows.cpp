// Npcap's wpcap.dll, loaded at run time from Npcap's folder under the system directory and from
// nowhere else: a wpcap.dll beside the program or in the current folder is never loaded.

#include <windows.h>

#include <string>
#include <type_traits>

#include "pcap_library.h"
#include "windows_library.h"

namespace duduvavi {
namespace {

constexpr const char* kNotInstalled = "Npcap is not installed";

// The result is empty both when GetSystemDirectoryW fails (length 0) and when the path does not
// fit, where it returns the needed size instead (MAX_PATH or more). The caller reports either case
// as Npcap not being installed.
std::wstring npcap_library_path() {
    wchar_t system[MAX_PATH] = {};
    UINT length = GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return {};
    }
    return std::wstring(system, length) + L"\\Npcap\\wpcap.dll";
}

}  // namespace

Result<std::shared_ptr<const PcapLibrary>> load_pcap_library() {
    std::wstring path = npcap_library_path();
    if (path.empty()) {
        return Error{kNotInstalled};
    }
    // By its full path, with its own folder for Packet.dll and the system folder for the rest;
    // never the program's or the current folder.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) {
        // Read before any other call, since a later Windows call may overwrite the thread's last
        // error.
        DWORD error = GetLastError();
        // ERROR_MOD_NOT_FOUND also comes back when a DLL that wpcap.dll depends on is absent.
        // Other codes mean that a file was found but would not load, so the message keeps the
        // number.
        if (error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
            error == ERROR_PATH_NOT_FOUND) {
            return Error{kNotInstalled};
        }
        return Error{std::string(kNotInstalled) + " properly: wpcap.dll cannot be loaded (error " +
                     std::to_string(error) + ")"};
    }
    // The deleter ties the module to the table: wpcap.dll stays loaded while a shared_ptr holds
    // the table, and the function pointers lose their code only after the table is gone. An early
    // return below unloads the DLL the same way.
    std::shared_ptr<PcapLibrary> library(new PcapLibrary{}, [module](PcapLibrary* table) {
        delete table;
        FreeLibrary(module);
    });
    PcapLibrary& t = *library;
    const char* missing = nullptr;
    // Looks a function up under the pointer type of the table's own field, so the field's
    // declaration decides the signature. Only the first missing name is kept for the message; the
    // later lookups still run.
    auto need = [&](const char* name, auto& function) {
        function = function_in<std::remove_reference_t<decltype(function)>>(module, name);
        if (function == nullptr && missing == nullptr) {
            missing = name;
        }
    };
    need("pcap_create", t.create);
    need("pcap_set_snaplen", t.set_snaplen);
    need("pcap_set_promisc", t.set_promisc);
    need("pcap_set_immediate_mode", t.set_immediate_mode);
    need("pcap_set_buffer_size", t.set_buffer_size);
    need("pcap_activate", t.activate);
    need("pcap_datalink", t.datalink);
    need("pcap_compile", t.compile);
    need("pcap_setfilter", t.setfilter);
    need("pcap_freecode", t.freecode);
    need("pcap_setnonblock", t.setnonblock);
    need("pcap_geterr", t.geterr);
    need("pcap_statustostr", t.statustostr);
    need("pcap_sendpacket", t.sendpacket);
    need("pcap_next_ex", t.next_ex);
    need("pcap_close", t.close);
    need("pcap_getevent", t.getevent);
    if (missing != nullptr) {
        return Error{std::string("Npcap's wpcap.dll lacks ") + missing + "; reinstall Npcap"};
    }
    return std::shared_ptr<const PcapLibrary>(std::move(library));
}

Result<FrameWait> frame_wait_for(const std::shared_ptr<const PcapLibrary>& library,
                                 const std::shared_ptr<pcap_t>& capture) {
    // The event belongs to the capture handle, and the returned wait holds only the raw HANDLE.
    // The caller must keep the capture open as long as it uses the wait.
    HANDLE event = library->getevent(capture.get());
    if (event == nullptr) {
        return Error{"the capture has no event to wait on"};
    }
    return FrameWait([event](int milliseconds) -> Result<bool> {
        // A negative count turns into a large DWORD, and -1 becomes INFINITE, a wait with no
        // timeout. A timeout is no error: it gives false, a signalled event true.
        DWORD waited = WaitForSingleObject(event, static_cast<DWORD>(milliseconds));
        if (waited != WAIT_OBJECT_0 && waited != WAIT_TIMEOUT) {
            return Error{"Receive failed: waiting for frames failed with error " +
                         std::to_string(GetLastError())};
        }
        return waited == WAIT_OBJECT_0;
    });
}

}  // namespace duduvavi
