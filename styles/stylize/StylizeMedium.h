// Registers the stylize medium's pipeline data, setup task and tile task with the render
// framework for both depths (GUI thread, at start-up).
#pragma once

namespace pigmora {

void RegisterStylize();

}  // namespace pigmora
