#include "utils/errors.h"

namespace ombrix {

std::string system_error_text(const std::error_code& error) {
    const std::error_condition c = error.default_error_condition();
    const auto is = [&](std::errc e) { return c == std::make_error_condition(e); };
    std::string text;
    if (is(std::errc::no_such_file_or_directory))
        text = "o arquivo ou a pasta não existe";
    else if (is(std::errc::permission_denied) || is(std::errc::operation_not_permitted))
        text = "permissão negada";
    else if (is(std::errc::no_space_on_device))
        text = "não há espaço livre no disco";
    else if (is(std::errc::read_only_file_system))
        text = "o disco só permite leitura";
    else if (is(std::errc::filename_too_long))
        text = "o nome do arquivo é longo demais";
    else if (is(std::errc::file_exists))
        text = "já existe um arquivo com esse nome";
    else if (is(std::errc::is_a_directory))
        text = "é uma pasta";
    else if (is(std::errc::not_a_directory))
        text = "um dos nomes do caminho não é uma pasta";
    else if (is(std::errc::too_many_files_open) || is(std::errc::too_many_files_open_in_system))
        text = "arquivos abertos demais";
    else if (is(std::errc::io_error))
        text = "erro de leitura ou escrita no disco";
    else if (is(std::errc::resource_unavailable_try_again) || is(std::errc::device_or_resource_busy))
        text = "o arquivo está em uso";
    else
        text = "erro do sistema " + std::to_string(error.value());
    return text;
}

}  // namespace ombrix
