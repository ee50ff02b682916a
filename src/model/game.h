#pragma once

// The game records. The game being worked on is held by the game session
// (model/game_session.h); these are the records and the operations on any one of them.
// Texts are code page 1252.

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace model {

constexpr int MAX_LUGARES = 1000;
constexpr int MAX_SLIDES = 50;
constexpr int MAX_COMENTARIOS = 5;
constexpr int MAX_CATEGORIAS = 20;
constexpr int MAX_LUGARES_CATEGORIA = 1000;

struct TDadosGerais {
    std::string nomeJogo;
    std::string autor;
    std::string dataCriacao;
    std::string versao;
    std::string dataVersao;
    std::array<std::string, MAX_COMENTARIOS + 1> comentarios;  // 1..5; [0] unused
    std::string script;

    bool operator==(const TDadosGerais&) const = default;
};

struct TFonteLetras {
    std::string nome;
    int tamanho = 0;
    bool negrito = false;

    bool operator==(const TFonteLetras&) const = default;
};

struct TSlide {
    std::string titulo;
    std::string figura;
    std::string posicaoFigura;
    std::string midia;
    bool esperaMidia = false;
    std::string efeito;
    std::string autoAvanca;
    std::string falaTexto;
    std::string posicaoTexto;
    std::vector<std::string> linhas;

    bool operator==(const TSlide&) const = default;
};

struct TLugar {
    std::string nome;
    std::string categoria;
    std::string respostaEsperada;
    std::string memoriaResposta;
    std::string lugarOk;
    std::string lugarErro;
    int pontuacao = 0;
    bool terminador = false;
    std::string scriptEntrada;
    std::string scriptSaida;
    std::string midia;
    std::string corFundo;
    std::string corLetra;
    std::string fundo;
    std::string imagemA;
    std::string imagemB;
    int nSlides = 0;
    std::array<std::unique_ptr<TSlide>, MAX_SLIDES + 1> slides;  // 1..50; [0] unused

    // Slide s, or null when s is outside 1..50 or the entry is empty.
    TSlide* slide(int s) const { return s >= 1 && s <= MAX_SLIDES ? slides[s].get() : nullptr; }
};

struct TJogo {
    TDadosGerais dadosGerais;
    int nLugares = 0;
    std::array<std::unique_ptr<TLugar>, MAX_LUGARES + 1> lugares;  // 1..1000; [0] unused
    std::string fundo;
    TFonteLetras fonte;
    std::string corLetra;
    std::string corFundo;
    bool aleatorio = false;
    bool narrando = false;

    // Place n, or null when n is outside 1..1000 or the entry is empty.
    TLugar* lugar(int n) const { return n >= 1 && n <= MAX_LUGARES ? lugares[n].get() : nullptr; }
};

struct TCateg {
    std::string nome;
    std::string proximo = "FIM";
    int total = 0;
    int limite = 0;
    int visitados = 0;
    std::array<int, MAX_LUGARES_CATEGORIA + 1> lugares{};  // 1..1000; [0] unused
};

// Deep comparison, slide by slide and line by line (an empty entry equals only an empty one).
bool sameSlide(const TSlide* a, const TSlide* b);
bool samePlace(const TLugar* a, const TLugar* b);
bool sameGame(const TJogo& a, const TJogo& b);

// The number of the last non-empty comment line (0..5).
int countComments(const TDadosGerais& dados);

// Today's date as the game records it: "6/12/2026 - Domingo".
std::string dateText();

// The default general data: a name, an author and today's dates, no comments, no program.
void resetGeneralData(TJogo& game);
// Empties the place entries, releasing any records still held there, and puts back the
// default look.
void resetModel(TJogo& game);
std::unique_ptr<TLugar> newPlace();
std::unique_ptr<TSlide> newSlide();

// The option lists the editor offers and the player understands; "|" between choices.
extern const std::string opcoesFonte;
extern const std::string opcoesTamanho;
extern const std::string opcoesCor;
extern const std::string opcoesPosicao;
extern const std::string opcoesAvanco;
extern const std::string opcoesEfeito;

}  // namespace model
