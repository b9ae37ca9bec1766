#pragma once

// The system's IFF_* bits, as HostInterface::flags holds them (IFF_LOOPBACK, IFF_UP, ...).

#ifdef _WIN32
#include <winsock2.h>
#include <ws2ipdef.h>
#else
#include <net/if.h>
#endif
