/*
 * Starts a fresh one-place game, hands out new places and forgets the open file's location.
 */
#include "model/game_session.h"

namespace model {

void GameSession::newGame() {
    resetGeneralData(jogo);
    resetModel(jogo);
    // Must follow resetModel, which empties every place slot.
    jogo.lugares[1] = model::newPlace();
    jogo.nLugares = 1;
    nComentarios = 0;
    currentPlace = 1;
    currentSlide = 1;
}

std::unique_ptr<TLugar> GameSession::newPlace() {
    currentSlide = 1;
    return model::newPlace();
}

void GameSession::closeFile() {
    fileName.clear();
    folder.clear();
}

}  // namespace model
