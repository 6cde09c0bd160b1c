#pragma once

// Whether this process runs with administrator rights (an elevated token):
// only then can it open raw sockets in receive-all mode.
bool IsElevated();
