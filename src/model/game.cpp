/*
 * Compares, summarises and resets the game records. sameGame checks the game's own fields, then
 * each place through samePlace, which checks the place's fields and then each slide through
 * sameSlide. The reset and factory functions fill records with the defaults a new game starts
 * from, taking dates from the clock through dateText.
 */
#include "model/game.h"

#include "base/clock.h"
#include "base/text.h"

#include <tuple>

namespace model {

bool sameSlide(const TSlide* a, const TSlide* b) {
    // When either pointer is null, the two match only if both are null.
    if (!a || !b) return a == b;
    return *a == *b;
}

bool samePlace(const TLugar* a, const TLugar* b) {
    if (!a || !b) return a == b;
    auto fields = [](const TLugar& p) {
        return std::tie(p.nome, p.categoria, p.respostaEsperada, p.memoriaResposta, p.lugarOk, p.lugarErro,
                        p.pontuacao, p.terminador, p.scriptEntrada, p.scriptSaida, p.midia, p.corFundo,
                        p.corLetra, p.fundo, p.imagemA, p.imagemB, p.nSlides);
    };
    if (fields(*a) != fields(*b)) return false;
    // Every slot 1..MAX_SLIDES is compared, not just the first nSlides, so a slide held beyond the
    // count still makes two places differ.
    for (int s = 1; s <= MAX_SLIDES; ++s)
        if (!sameSlide(a->slides[s].get(), b->slides[s].get())) return false;
    return true;
}

bool sameGame(const TJogo& a, const TJogo& b) {
    auto fields = [](const TJogo& g) {
        return std::tie(g.dadosGerais, g.nLugares, g.fundo, g.fonte, g.corLetra, g.corFundo, g.aleatorio,
                        g.narrando);
    };
    if (fields(a) != fields(b)) return false;
    for (int n = 1; n <= MAX_LUGARES; ++n)
        if (!samePlace(a.lugares[n].get(), b.lugares[n].get())) return false;
    return true;
}

int countComments(const TDadosGerais& dados) {
    for (int i = MAX_COMENTARIOS; i >= 1; --i)
        if (!dados.comentarios[i].empty()) return i;
    return 0;
}

std::string dateText() {
    static const char* const kWeekdays[] = {"Domingo", "Segunda", "Ter\xE7" "a", "Quarta",
                                            "Quinta",  "Sexta",   "S\xE1" "bado"};
    const std::tm t = base::clock().localTime();
    // tm_mon counts from 0, tm_year from 1900 and tm_wday from Sunday as 0, so month 11 and year
    // 126 print as 12 and 2026.
    return std::to_string(t.tm_mday) + "/" + std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_year + 1900) +
           " - " + kWeekdays[t.tm_wday % 7];
}

void resetGeneralData(TJogo& game) {
    TDadosGerais& d = game.dadosGerais;
    d.nomeJogo = "Jogo experimental";
    d.autor = "Projeto OUVIRA - KAV/ORBE";
    d.dataCriacao = dateText();
    d.versao = "1.0";
    // Copied rather than read again, so both dates name the same day.
    d.dataVersao = d.dataCriacao;
    for (auto& c : d.comentarios) c.clear();
    d.script.clear();
}

void resetModel(TJogo& g) {
    g.nLugares = 0;
    // Slot 0 is released too, though places live in 1..MAX_LUGARES.
    for (auto& p : g.lugares) p.reset();
    g.fundo.clear();
    g.fonte = {"Arial", 24, false};
    g.corFundo = "Preto";
    g.corLetra = "Branco";
    g.aleatorio = false;
    g.narrando = true;
}

std::unique_ptr<TLugar> newPlace() {
    auto place = std::make_unique<TLugar>();
    place->nome = "Capa";
    return place;
}

std::unique_ptr<TSlide> newSlide() {
    auto slide = std::make_unique<TSlide>();
    slide->titulo = "Meu jogo";
    slide->esperaMidia = true;
    return slide;
}

const std::string opcoesFonte = "Arial|Courier New|Times New Roman|Verdana";
const std::string opcoesTamanho = "12|14|16|18|20|22|24|26|28|30";
const std::string opcoesCor = "Preto|Azul|Verde|Ciano|Vermelho|Roxo|Marrom|Cinza|Amarelo|Branco";
const std::string opcoesPosicao =
    "centro|cima|baixo|esquerda|direita|centro esquerda|centro direita|cima esquerda|cima centro|cima direita|"
    "baixo esquerda|baixo centro|baixo direita";
const std::string opcoesAvanco = "AUTO|SIM|N\xC3O|5S|1S|500MS";
const std::string opcoesEfeito = "ESQUERDA|DIREITA|CIMA|BAIXO|ESQUERDA DIREITA|CIMA BAIXO|QUADRADOS|CRESCER|PREENCHER|DIAGONAL";

}  // namespace model
