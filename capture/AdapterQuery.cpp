/*
 * Picks one IPv4 address from the backend's address list by its position, returning 0 on success
 * and -1 when the query fails or the index is out of range.
 */
#include "Capture.h"

int CAdapterQuery::GetAdapterAddress(ICaptureBackend& backend, in_addr& address, int index,
                                     const CCapture::AlertFn& alert)
{
    std::vector<in_addr> list;
    if (!backend.QueryAddressList(list)) {
        alert("WSAIoctl(SIO_ADDRESS_LIST_QUERY) failed", false);
        return -1;
    }
    // A negative index or one past the list's end fails without an alert, and address is left
    // unchanged.
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        return -1;
    address = list[static_cast<size_t>(index)];
    return 0;
}
