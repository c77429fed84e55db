#pragma once
// SIGTERM, the way screen-saver daemons end a saver, turned into something an event loop can wait
// for: a descriptor that becomes readable once the signal has arrived.

namespace platform {

// Installs the handler (once; later calls return the same descriptor). -1 when no pipe could be made,
// in which case SIGTERM keeps its default action.
int WatchTerminationSignal();
// Empties the descriptor after the event loop saw it readable.
void AcknowledgeTerminationSignal();

}  // namespace platform
