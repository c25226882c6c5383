#include "diag/ArgHandler.h"

std::string GetSoftWrapLine(std::string& text, unsigned width)
{
    std::string line;
    std::size_t lf = text.find('\n');
    if (lf != std::string::npos && lf <= width) {
        line = text.substr(0, lf);
        text.erase(0, lf + 1);
    } else if (text.size() <= width) {
        line.swap(text);
    } else {
        std::size_t space = text.rfind(' ', width);
        if (space != std::string::npos) {
            line = text.substr(0, space);
            text.erase(0, space + 1);
        } else {
            line = text.substr(0, width);
            text.erase(0, width);
        }
    }
    return line;
}

std::string SoftWrap(std::string text, unsigned firstWidth, unsigned width, std::string firstIndent,
                     std::string indent)
{
    std::string result = firstIndent + GetSoftWrapLine(text, firstWidth);
    while (!text.empty())
        result += "\n" + indent + GetSoftWrapLine(text, width);
    return result;
}

std::string IndentedTextGenerator::GetText()
{
    const std::string spaces(indent, ' ');
    return SoftWrap(text, CompoundArgHandler::kWrapWidth - indent, CompoundArgHandler::kWrapWidth - indent, spaces,
                    spaces) +
           "\n";
}

std::string ArgHandlerHelpGenerator::GetText()
{
    const std::string usage = handler->GetUsage().empty() ? std::string() : " " + handler->GetUsage();
    std::string text = std::string(indent, ' ') + handler->GetLabel() + usage;
    if (!handler->GetTerseLabel().empty())
        text += " (or " + handler->GetTerseLabel() + usage + ")";
    text += "\n";
    const unsigned width = CompoundArgHandler::kWrapWidth - 2 * indent;
    const std::string spaces(2 * indent, ' ');
    text += SoftWrap(handler->GetDescription(), width, width, spaces, spaces) + "\n";
    return text;
}

CompoundArgHandler::CompoundArgHandler(const std::string& label, const std::string& terseLabel,
                                       const std::string& usage, const std::string& description, std::ostream& out)
    : label(label), terseLabel(terseLabel), usage(usage), description(description), log(out)
{
}

CompoundArgHandler::~CompoundArgHandler()
{
    for (IArgHandler* handler : handlers)
        delete handler;
    for (ITextGenerator* generator : generators)
        delete generator;
    delete defaultHandler;
}

void CompoundArgHandler::AddArgHandler(IArgHandler* handler)
{
    generators.push_back(new ArgHandlerHelpGenerator(handler));
    handlers.push_back(handler);
}

void CompoundArgHandler::AddHelpHandler(IArgHandler* handler)
{
    AddArgHandler(handler);
    helpHandler = handler;
}

void CompoundArgHandler::AddDefaultHandler(IArgHandler* handler)
{
    delete defaultHandler;
    defaultHandler = handler;
}

void CompoundArgHandler::AddHelpTopic(const std::string& topic)
{
    generators.push_back(new IndentedTextGenerator(0, topic + "\n" + std::string(topic.size(), '-') + "\n"));
}

void CompoundArgHandler::AddHelpText(const std::string& text)
{
    generators.push_back(new IndentedTextGenerator(4, text + "\n"));
}

void CompoundArgHandler::AddHelpExample(const std::string& text)
{
    generators.push_back(new IndentedTextGenerator(8, text + "\n"));
}

IArgHandler* CompoundArgHandler::GetArgHandler(const std::string& word) const
{
    for (IArgHandler* handler : handlers)
        if (handler->GetLabel() == word || handler->GetTerseLabel() == word)
            return handler;
    return nullptr;
}

IArgHandler::Code CompoundArgHandler::Handle(const std::vector<std::string>& words)
{
    std::vector<std::string> args;
    std::size_t next = 0;
    while (next < words.size()) {
        const std::string& word = words[next++];
        IArgHandler* handler = GetArgHandler(word);
        Code r;
        if (handler) {
            const int n = handler->GetNumRequiredArgs();
            args.clear();
            while (n != 0 && next < words.size() && (n < 0 || args.size() < static_cast<std::size_t>(n)))
                args.push_back(words[next++]);
            if (n > 0 && args.size() < static_cast<std::size_t>(n)) {
                std::string text = word + " requires " + std::to_string(n) + " additional argument" +
                                   (n == 1 ? "" : "s") + ".";
                log.Error(Kelverstone::String(text.c_str()));
                return kError;
            }
            r = handler->Handle(args);
        } else if (defaultHandler) {
            r = defaultHandler->Handle(std::vector<std::string>{word});
        } else {
            log.Error(Kelverstone::String(("unrecognized argument " + word).c_str()));
            r = kError;
        }
        if (r == kContinue)
            continue;
        if (r == kDone)
            return r;
        if (helpHandler) {
            std::string hint = "Try: '" + label + " " + helpHandler->GetLabel();
            if (!helpHandler->GetUsage().empty())
                hint += " " + helpHandler->GetUsage();
            hint += "' for more information.";
            log.Write(Kelverstone::String(hint.c_str()));
        }
        return r;
    }
    return kContinue;
}

std::string CompoundArgHandler::GetHelp()
{
    std::string page = "\n" + label + "\n";
    page += SoftWrap(description, 56, 56, "    ", "    ") + "\n\n";
    page += "usage: \n";
    page += "    " + label + " " + usage + "\n\n";
    for (ITextGenerator* generator : generators)
        page += generator->GetText() + "\n";
    return page;
}
