// Registers the comics medium's pipeline data, setup task and tile task with the render
// framework for both depths (GUI thread, at start-up), with the input reach its line art
// needs beyond the stroke margin.
#pragma once

namespace pigmora {

void RegisterComics();

}  // namespace pigmora
