// Fiber switch of the kernel stand-in (x86-64 System V).
//
// A switch saves what the callee must preserve (rbx, rbp, r12-r15 and the
// stack pointer) on the old stack and restores it from the new one: about a
// dozen instructions and no system call. The MXCSR and x87 control words are
// callee-saved as well but never changed by the firmware, so they are not
// carried. Other architectures use the ucontext fallback in kernel.cpp.
#if defined(__x86_64__) && !defined(KERN_FORCE_UCONTEXT)

        .text

// void kern_CtxSwitch(void** save_sp, void* load_sp)
        .p2align 4
        .globl  kern_CtxSwitch
        .hidden kern_CtxSwitch
        .type   kern_CtxSwitch, @function
kern_CtxSwitch:
        .cfi_startproc
        pushq   %rbp
        pushq   %rbx
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        movq    %rsp, (%rdi)
        movq    %rsi, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        ret
        .cfi_endproc
        .size   kern_CtxSwitch, .-kern_CtxSwitch

// First code of a new fiber, reached by the ret of kern_CtxSwitch with a
// 16-byte aligned stack: calls r13(r12). The function never returns. The
// return address is marked undefined so that unwinders and debuggers stop here.
        .p2align 4
        .globl  kern_CtxStart
        .hidden kern_CtxStart
        .type   kern_CtxStart, @function
kern_CtxStart:
        .cfi_startproc
        .cfi_undefined rip
        xorl    %ebp, %ebp
        movq    %r12, %rdi
        callq   *%r13
        ud2
        .cfi_endproc
        .size   kern_CtxStart, .-kern_CtxStart

#endif

        .section .note.GNU-stack, "", @progbits
