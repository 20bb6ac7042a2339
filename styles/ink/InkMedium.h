// Registers the pen-and-ink medium's pipeline data, setup task and tile task with the render
// framework for both depths (GUI thread, at start-up).
#pragma once

namespace pigmora {

void RegisterInk();

}  // namespace pigmora
