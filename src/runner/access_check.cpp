#include "runner/access_check.h"

#include <capstone/capstone.h>

#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace runner {

namespace {

constexpr uint32_t segmentBytes = 0x10000;
constexpr size_t longestInstruction = 15;

// One memory operand, as far as its offset goes.
struct MemoryOperand {
    int base = UC_X86_REG_INVALID;
    int index = UC_X86_REG_INVALID;
    uint32_t scale = 1;
    int64_t displacement = 0;
    uint32_t bytes = 0;
    bool wideAddress = false;
};

struct DecodedInstruction {
    std::string text;
    bool protectedMode = false;
    std::vector<MemoryOperand> operands;
};

// Capstone and Unicorn number the x86 registers each their own way.
int unicornRegister(x86_reg reg) {
    switch (reg) {
        case X86_REG_INVALID:
            return UC_X86_REG_INVALID;
        case X86_REG_AX:
            return UC_X86_REG_AX;
        case X86_REG_BX:
            return UC_X86_REG_BX;
        case X86_REG_CX:
            return UC_X86_REG_CX;
        case X86_REG_DX:
            return UC_X86_REG_DX;
        case X86_REG_SI:
            return UC_X86_REG_SI;
        case X86_REG_DI:
            return UC_X86_REG_DI;
        case X86_REG_BP:
            return UC_X86_REG_BP;
        case X86_REG_SP:
            return UC_X86_REG_SP;
        case X86_REG_EAX:
            return UC_X86_REG_EAX;
        case X86_REG_EBX:
            return UC_X86_REG_EBX;
        case X86_REG_ECX:
            return UC_X86_REG_ECX;
        case X86_REG_EDX:
            return UC_X86_REG_EDX;
        case X86_REG_ESI:
            return UC_X86_REG_ESI;
        case X86_REG_EDI:
            return UC_X86_REG_EDI;
        case X86_REG_EBP:
            return UC_X86_REG_EBP;
        case X86_REG_ESP:
            return UC_X86_REG_ESP;
        default:
            throw std::runtime_error("access check: an address register it does not know");
    }
}

bool isWide(x86_reg reg) {
    switch (reg) {
        case X86_REG_EAX:
        case X86_REG_EBX:
        case X86_REG_ECX:
        case X86_REG_EDX:
        case X86_REG_ESI:
        case X86_REG_EDI:
        case X86_REG_EBP:
        case X86_REG_ESP:
            return true;
        default:
            return false;
    }
}

bool namesControlRegister(const cs_x86& x86) {
    for (uint8_t i = 0; i < x86.op_count; ++i) {
        const cs_x86_op& op = x86.operands[i];
        if (op.type == X86_OP_REG &&
            ((op.reg >= X86_REG_CR0 && op.reg <= X86_REG_CR15) || (op.reg >= X86_REG_DR0 && op.reg <= X86_REG_DR15)))
            return true;
    }
    return false;
}

bool isProtectedModeInstruction(const cs_insn& insn) {
    switch (insn.id) {
        case X86_INS_LGDT:
        case X86_INS_LIDT:
        case X86_INS_LLDT:
        case X86_INS_LTR:
        case X86_INS_LMSW:
        case X86_INS_CLTS:
            return true;
        case X86_INS_MOV:
            return namesControlRegister(insn.detail->x86);
        default:
            return false;
    }
}

}  // namespace

struct AccessCheck::Decoder {
    uc_engine* uc;
    const uint8_t* memory;
    csh capstone = 0;
    std::unordered_map<uint32_t, DecodedInstruction> decoded;

    const DecodedInstruction& at(uint32_t linear) {
        const auto found = decoded.find(linear);
        if (found != decoded.end()) return found->second;
        DecodedInstruction instruction;
        cs_insn* insn = nullptr;
        const size_t count = cs_disasm(capstone, memory + linear, longestInstruction, linear, 1, &insn);
        if (count == 1) {
            instruction.text = std::string(insn->mnemonic) + " " + insn->op_str;
            instruction.protectedMode = isProtectedModeInstruction(*insn);
            const cs_x86& x86 = insn->detail->x86;
            // An address computed but not used reaches no memory.
            const bool reachesMemory = insn->id != X86_INS_LEA && insn->id != X86_INS_NOP;
            for (uint8_t i = 0; i < x86.op_count && reachesMemory; ++i) {
                const cs_x86_op& op = x86.operands[i];
                if (op.type != X86_OP_MEM) continue;
                MemoryOperand operand;
                operand.base = unicornRegister(op.mem.base);
                operand.index = unicornRegister(op.mem.index);
                operand.scale = static_cast<uint32_t>(op.mem.scale);
                operand.displacement = op.mem.disp;
                operand.bytes = op.size;
                operand.wideAddress = isWide(op.mem.base) || isWide(op.mem.index);
                instruction.operands.push_back(operand);
            }
            cs_free(insn, count);
        } else {
            instruction.text = "an instruction the decoder does not know";
        }
        return decoded.emplace(linear, std::move(instruction)).first->second;
    }

    uint32_t reg(int id) {
        if (id == UC_X86_REG_INVALID) return 0;
        uint32_t value = 0;
        uc_reg_read(uc, id, &value);
        return value;
    }
};

AccessCheck::AccessCheck(uc_engine* uc, const uint8_t* memory) : decoder_(std::make_unique<Decoder>()) {
    decoder_->uc = uc;
    decoder_->memory = memory;
    if (cs_open(CS_ARCH_X86, CS_MODE_16, &decoder_->capstone) != CS_ERR_OK)
        throw std::runtime_error("access check: cannot start the decoder");
    cs_option(decoder_->capstone, CS_OPT_DETAIL, CS_OPT_ON);
}

AccessCheck::~AccessCheck() {
    cs_close(&decoder_->capstone);
}

std::string AccessCheck::check(uint32_t linear) {
    const DecodedInstruction& instruction = decoder_->at(linear);
    if (instruction.protectedMode) return "a protected-mode instruction (" + instruction.text + ")";
    for (const MemoryOperand& operand : instruction.operands) {
        uint64_t offset = static_cast<uint64_t>(operand.displacement);
        offset += decoder_->reg(operand.base);
        offset += uint64_t{decoder_->reg(operand.index)} * operand.scale;
        // 16-bit addressing wraps inside the segment; 32-bit addressing does not, and an
        // offset above 0xFFFF faults in real mode as in a virtual-8086 task.
        offset &= operand.wideAddress ? 0xFFFFFFFFu : 0xFFFFu;
        if (offset + operand.bytes > segmentBytes) {
            char text[128];
            std::snprintf(text, sizeof text, "an access of %u bytes at offset %llX, past its segment's 64 KB, (%s)",
                          operand.bytes, static_cast<unsigned long long>(offset), instruction.text.c_str());
            return text;
        }
    }
    return {};
}

}  // namespace runner
