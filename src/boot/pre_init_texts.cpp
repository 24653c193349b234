// The loading screen's built-in text tables, one per language (see pre_init_localization.h).
// Download sizes arrive already rounded to one decimal; "F1" keeps the downloaded part in step.
#include <map>
#include <string>

// Holds the shipped loading-screen texts inside the program, so they can be shown with no file or
// download. The map goes from resource path to one whole JSON object, which the reader still has
// to parse. The nine tables carry the same six keys with the same placeholders, so one argument
// list fits whichever language is loaded. A key added to one table belongs in the others too, or
// GetText falls back to the bare key in the languages that lack it.
const std::map<std::string, std::string>& PreInitBuiltInTexts();

// Hands out a reference to one shared const map, so a caller that wants to change or replace a
// table works on its own copy.
const std::map<std::string, std::string>& PreInitBuiltInTexts() {
    // Built on the first call, so code that runs during static initialisation can use it whatever
    // the order of the source files. The raw strings keep the JSON quotes unescaped. In
    // "init_download" the unit {2} appears twice: the arguments 3.1, 12.4 and "MB" give
    // "Downloading 3.1MB / 12.4MB".
    static const std::map<std::string, std::string> texts = {
        {"Text/preinit_text_en", R"json({
  "initialize_init_desc": "Initializing ({0}/{1})",
  "initialize_init_finish": "Entering the game...",
  "init_download": "Downloading {0:F1}{2} / {1:F1}{2}",
  "init_network_error": "Network connection failed. Please check your network and try again.",
  "init_retry": "Retry",
  "init_exit": "Exit"
})json"},
        {"Text/preinit_text_tw", R"json({
  "initialize_init_desc": "正在初始化（{0}/{1}）",
  "initialize_init_finish": "正在進入遊戲……",
  "init_download": "正在下載 {0:F1}{2} / {1:F1}{2}",
  "init_network_error": "網路連線失敗，請檢查網路後重試。",
  "init_retry": "重試",
  "init_exit": "退出"
})json"},
        {"Text/preinit_text_es", R"json({
  "initialize_init_desc": "Inicializando ({0}/{1})",
  "initialize_init_finish": "Entrando en el juego...",
  "init_download": "Descargando {0:F1}{2} / {1:F1}{2}",
  "init_network_error": "Error de conexión. Comprueba tu red e inténtalo de nuevo.",
  "init_retry": "Reintentar",
  "init_exit": "Salir"
})json"},
        {"Text/preinit_text_fr", R"json({
  "initialize_init_desc": "Initialisation ({0}/{1})",
  "initialize_init_finish": "Entrée dans le jeu...",
  "init_download": "Téléchargement {0:F1}{2} / {1:F1}{2}",
  "init_network_error": "Échec de la connexion réseau. Vérifiez votre réseau et réessayez.",
  "init_retry": "Réessayer",
  "init_exit": "Quitter"
})json"},
        {"Text/preinit_text_de", R"json({
  "initialize_init_desc": "Initialisierung ({0}/{1})",
  "initialize_init_finish": "Spiel wird gestartet...",
  "init_download": "Download {0:F1}{2} / {1:F1}{2}",
  "init_network_error": "Netzwerkverbindung fehlgeschlagen. Bitte überprüfe dein Netzwerk und versuche es erneut.",
  "init_retry": "Erneut versuchen",
  "init_exit": "Beenden"
})json"},
        {"Text/preinit_text_ko", R"json({
  "initialize_init_desc": "초기화 중 ({0}/{1})",
  "initialize_init_finish": "게임에 입장하는 중...",
  "init_download": "다운로드 중 {0:F1}{2} / {1:F1}{2}",
  "init_network_error": "네트워크 연결에 실패했습니다. 네트워크를 확인한 후 다시 시도해 주세요.",
  "init_retry": "다시 시도",
  "init_exit": "종료"
})json"},
        {"Text/preinit_text_jp", R"json({
  "initialize_init_desc": "初期化中（{0}/{1}）",
  "initialize_init_finish": "ゲームに入っています…",
  "init_download": "ダウンロード中 {0:F1}{2} / {1:F1}{2}",
  "init_network_error": "ネットワーク接続に失敗しました。ネットワークを確認して再試行してください。",
  "init_retry": "再試行",
  "init_exit": "終了"
})json"},
        {"Text/preinit_text_pt", R"json({
  "initialize_init_desc": "Inicializando ({0}/{1})",
  "initialize_init_finish": "Entrando no jogo...",
  "init_download": "Baixando {0:F1}{2} / {1:F1}{2}",
  "init_network_error": "Falha na conexão de rede. Verifique sua rede e tente novamente.",
  "init_retry": "Tentar novamente",
  "init_exit": "Sair"
})json"},
        {"Text/preinit_text_it", R"json({
  "initialize_init_desc": "Inizializzazione ({0}/{1})",
  "initialize_init_finish": "Accesso al gioco...",
  "init_download": "Download {0:F1}{2} / {1:F1}{2}",
  "init_network_error": "Connessione di rete non riuscita. Controlla la rete e riprova.",
  "init_retry": "Riprova",
  "init_exit": "Esci"
})json"},
    };
    // The map has static storage, so the reference stays valid after the call returns.
    return texts;
}
